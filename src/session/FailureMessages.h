#pragma once

#include <QString>
#include <QStringList>
#include <exception>

// The steps of a run whose failure the fitter is told about with the service's or the
// platform's reason.
enum class FailedStep {
    ServiceProxy,  // building the proxy of the service
    OpeningAuth,   // Auth when the session opens
    InitCde,       // creating the quote
    EditCde,       // reopening the quote
    GoToIdweb,     // the one-time web login
    RetrievalAuth, // Auth when the quote is retrieved
    Retrieval,     // PDF offer, GetDevisDetail, building the lines
};

// The values a failed call was sent, listed in some of the messages.
struct SentValues
{
    QString session;
    QString authKey;
    QString userId;
    QString artisanCode;
    QString quoteKey;
    QString authPass;
};

// The message for a failed step, with the values sent and the reason: composed here, and only
// here, for every step. pendingFault heads the retrieval's message after a refused Auth.
QString failureMessage(FailedStep step, const SentValues &sent, const QString &reason,
                       const QString &pendingFault = QString());

// The reason to show for a failure: the module's own French text, or a French sentence followed
// by the platform's text for anything else.
QString reasonOf(const std::exception &error);

// The text cut to a readable length, with a visible mark, when a server or the platform sent a
// novel.
QString shortened(const QString &message);

// Shown when the browser could not be given the configurator's address: the system's reason,
// and the address for the fitter to open themselves.
QString browserNotOpenedMessage(const QString &reason, const QString &address);

// Shown once for a missing configuration file and once per missing section.
inline const QString notConfiguredMessage =
    QStringLiteral("Le configurateur Tavrel n'est pas configuré.");

// Shown once when the service sent values that cannot be stored in the host's file (keys such as
// "Session/AuthKey"); the others were stored.
QString valuesNotStoredMessage(const QStringList &keys);
