#pragma once

#include "FailureMessages.h"
#include "FamilyTable.h"
#include "ModuleConfig.h"
#include "SessionEnvironment.h"
#include "SiteAddresses.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

// One run of the module, without any widget: opening the configurator session when the window
// first shows, then retrieving the priced quote when the fitter asks for it. Everything the run
// reaches outside itself goes through the environment.
class QuoteSession
{
public:
    // What the window does once an operation has returned.
    enum class Next { KeepWindowOpen, CloseWindow };

    QuoteSession(SessionEnvironment environment, const SiteAddresses &sites, QString linesFilePath,
                 QString configFilePath);

    // Reads the host's configuration, checks the version, shows the family's picture through
    // showFamily (before any call blocks), logs in, creates or reopens the quote, gets the
    // one-time web login and opens the configurator in the browser. Runs once per run: later
    // calls do nothing and keep the window open.
    Next open(const std::function<void(const QString &familyCode)> &showFamily);

    // Logs in again, offers the quote's PDF, fetches the lines, writes the lines file for the
    // host and the session record into the host's configuration. A failure that may pass (a cut
    // line, a time-out, a front's 503, a wait the fitter ended) offers « Réessayer », which runs
    // all of it again from the login; the files are written once it has ended either way. The
    // window stays open when one of the host's files could not be written, so that the fitter
    // can try again: the next call writes what is left to write, without calling the service
    // again.
    Next retrieve();

    // The fitter is back at the window after pricing: a press may follow within seconds. Starts
    // opening the service's connection for that press's login, so that the fitter does not wait
    // for the handshakes. Does nothing before the opening has ended or once the lines are fetched.
    void prepareRetrieval();

    // Whether the configurator can be opened again: the opening has handed its address to the
    // browser (which may have failed to open it).
    bool canReopenConfigurator() const { return configuratorOffered; }
    // For a fitter who closed the configurator's page by mistake: asks the service for a new
    // one-time web login (the browser spent the first) and opens the same address with it.
    // Creates no quote and writes no file; after a press, whose login took a new session, it
    // first reopens the quote in that session; a failure is told as the opening's, and
    // the window stays open. Lines fetched by an earlier press and not yet saved are forgotten:
    // the next press fetches the quote as the fitter left it.
    void reopenConfigurator();

    // The window takes the fitter's input again, what was given while a step waited dropped:
    // the journal tells from when a press acts, for support and for the scripts that play the
    // fitter, which press only then.
    void noteButtonUsable();

    // The record the run writes back (and has written, once retrieve() closed the window).
    SessionRecord record() const;

private:
    enum class Status { NoSession, Opened, OpeningFailed };

    // Thrown inside a sequence to end it with the message shown to the fitter.
    struct StepFailed
    {
        QString message;
        bool mayPass = false;
    };

    bool readConfiguration();
    void chooseConfigurator(const std::function<void(const QString &)> &showFamily);
    void connectToService();
    void logIn();
    void openQuote();
    void launchConfigurator();

    std::optional<QByteArray> fetchLines();
    QByteArray fetchLinesOnce();
    bool saveLines();
    void logInAgain(QString &pendingFault);
    void offerPdf();
    bool writeBack();

    template <typename Call>
    auto attempt(FailedStep step, Call &&call, const QString &pendingFault = QString());
    // The session and key the next calls send, from now on masked in the journal.
    void useSession(const QString &session, const QString &authKey);
    SentValues sentValues() const;
    ExchangeObserver exchangeObserver() const;

    SessionEnvironment environment;
    FamilyTable families;
    QString gatewayUrl;
    QString linesFilePath;
    QString configFilePath;

    bool openingStarted = false;
    Status status = Status::NoSession;
    HostConfiguration host;
    QString configuratorUrl;
    QString quoteKey;
    QString currentSession;
    QString currentAuthKey;
    QString quoteSession; // the session the quote was created or reopened in
    std::shared_ptr<WSQuonNetPortType> service;
    QString shownStep; // what the window's status line says
    bool configuratorOffered = false;
    bool linesFetched = false;              // by a press of the button
    std::optional<QByteArray> unsavedLines; // fetched, not yet in the host's lines file
};
