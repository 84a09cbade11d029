#pragma once

#include "ExchangeRecord.h"
#include "HttpTimeouts.h"
#include "RunJournal.h"
#include "WSQuonNetPortType.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <functional>
#include <memory>

// How handing an address to the browser went.
struct BrowserLaunch
{
    bool opened = true;
    QString reason; // the system's reason when it was not opened
};

// What a run reaches outside itself. The desktop supplies the real ones (src/ui); tests script
// the dialogs, record the browser, fix the clock and point the service at a substitute.
struct SessionEnvironment
{
    // Modal message with an OK button, shown as plain text.
    std::function<void(const QString &text)> showMessage;
    // Modal question with Yes and No, Yes the default; true only for Yes.
    std::function<bool(const QString &text)> askYesNo;
    // Modal message for a failure that may pass (a cut line, a time-out, a front's 503), with
    // « Réessayer » (the default, Enter) and « Fermer » (Escape); true only for « Réessayer ».
    std::function<bool(const QString &text)> offerRetry;
    // Says in a short line what the run is doing while a step waits on the network or the disk
    // ("Connexion au service Tavrel…"); an empty text when the step has ended. May be empty.
    std::function<void(const QString &text)> showStep;
    // Hands an address to the user's default browser as it is, and says whether it could.
    std::function<BrowserLaunch(const QString &address)> openUrl;
    // Modal message that gives the fitter an address to copy into a browser themselves, with a
    // button that copies it.
    std::function<void(const QString &text, const QString &address)> showAddress;
    // Builds the proxy of the quote web service, its calls kept to the time-outs given and
    // told to the observer as they end.
    std::function<std::shared_ptr<WSQuonNetPortType>(const HttpTimeouts &,
                                                     const ExchangeObserver &)>
        serviceFactory;
    // Local date and time, and the regional format they are written in.
    std::function<QDateTime()> now;
    QLocale locale;
    // The folder of the running executable, where the PDF folder lives.
    QString executableDir;
    // How long a SOAP call or the PDF download may wait on the network.
    HttpTimeouts timeouts;
    // Where the run tells what it does, for support. May be empty: no journal.
    std::shared_ptr<RunJournal> journal;
};
