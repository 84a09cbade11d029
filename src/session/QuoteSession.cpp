#include "QuoteSession.h"

#include "AccentEntities.h"
#include "AtomicFile.h"
#include "ConnectionPool.h"
#include "PdfDownload.h"
#include "PdfFileName.h"
#include "QuoteLinesFile.h"
#include "SoapErrors.h"
#include "VersionCheck.h"
#include "WaitControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// Fixed by the service for this module: how it logs in and identifies itself.
const QString loginCode = QStringLiteral("CCOBRELLE");
const QString clientVersion = QStringLiteral("V1.150118");
const QString fixedAuthPass = QStringLiteral("5d1e9b07c4a2f3e86b0d7c9a1e4f2b63");
const QString fixedUniqKey = QStringLiteral("R3NWQX82HKTJZD5M");

// The host program's gateway page, handed to the service with the fitter's code so that the
// configurator can send the fitter back to the host.
const QString gatewayPath = QStringLiteral("/index.php/passerelle?passerelle=tavrel");

// The folder beside the executable, made when missing. One that exists but refuses new files
// (under C:\Program Files, for a fitter without administrator rights) is the same case as one
// that cannot be made: the PDF is left out and the quote is still retrieved.
bool isUsablePdfFolder(const QString &folder)
{
    if (!QDir(folder).exists() && !QDir().mkdir(folder))
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("TAVREL_XXXXXX.pdf.part")));
    return probe.open();
}

// Shows what the run is doing for as long as the object lives, and journals the step with its
// duration; a step within a step gives the line back to the outer one when it ends.
class StepShown
{
public:
    StepShown(const SessionEnvironment &environment, QString &shown, const QString &text)
        : show(environment.showStep), journal(*environment.journal), shown(shown), previous(shown),
          text(text)
    {
        journal.writeUnmasked(QStringLiteral("Étape : ") + text);
        timer.start();
        shown = text;
        if (show)
            show(text);
    }
    ~StepShown()
    {
        shown = previous;
        if (show)
            show(previous);
        journal.writeUnmasked(
            QStringLiteral("Fin de l'étape : %1 (%2 ms)").arg(text).arg(timer.elapsed()));
    }
    StepShown(const StepShown &) = delete;
    StepShown &operator=(const StepShown &) = delete;

private:
    const std::function<void(const QString &)> &show;
    RunJournal &journal;
    QString &shown;
    const QString previous;
    const QString text;
    QElapsedTimer timer;
};

// The environment with what the fitter is shown and answers, and the addresses handed to the
// browser, also written to the journal (which masks the keys they hold). A message is journaled
// whole, and cut to a readable length only for the fitter: cut first, a key straddling the cut
// would keep its beginning in the journal.
SessionEnvironment journaled(SessionEnvironment environment)
{
    if (!environment.journal)
        environment.journal = std::make_shared<RunJournal>();
    const std::shared_ptr<RunJournal> journal = environment.journal;
    journal->mask(fixedAuthPass);
    journal->mask(fixedUniqKey);
    environment.showMessage = [journal,
                               show = std::move(environment.showMessage)](const QString &text) {
        journal->write(QStringLiteral("Message : ") + text);
        show(shortened(text));
    };
    environment.showAddress = [journal, show = std::move(environment.showAddress)](
                                  const QString &text, const QString &address) {
        journal->write(QStringLiteral("Message : ") + text);
        show(shortened(text), address);
    };
    environment.offerRetry = [journal,
                              offer = std::move(environment.offerRetry)](const QString &text) {
        journal->write(QStringLiteral("Message : ") + text);
        const bool again = offer && offer(shortened(text));
        journal->writeUnmasked(again ? QStringLiteral("Réponse : Réessayer")
                                     : QStringLiteral("Réponse : Fermer"));
        return again;
    };
    environment.askYesNo = [journal, ask = std::move(environment.askYesNo)](const QString &text) {
        journal->write(QStringLiteral("Question : ") + text);
        const bool yes = ask(text);
        journal->writeUnmasked(yes ? QStringLiteral("Réponse : Oui")
                                   : QStringLiteral("Réponse : Non"));
        return yes;
    };
    environment.openUrl = [journal, open = std::move(environment.openUrl)](const QString &address) {
        journal->write(QStringLiteral("Navigateur : ") + address);
        const BrowserLaunch launch = open(address);
        if (!launch.opened)
            journal->write(QStringLiteral("Navigateur non ouvert : ") + launch.reason);
        return launch;
    };
    return environment;
}

// "<what> : <path> (<size> octets)", what saying which file was written.
QString writtenFile(const QString &what, const QString &path)
{
    return QStringLiteral("%1 : %2 (%3 octets)")
        .arg(what, QDir::toNativeSeparators(path))
        .arg(QFileInfo(path).size());
}

} // namespace

QuoteSession::QuoteSession(SessionEnvironment environment, const SiteAddresses &sites,
                           QString linesFilePath, QString configFilePath)
    : environment(journaled(std::move(environment))), families(sites),
      gatewayUrl(sites.gateway + gatewayPath), linesFilePath(std::move(linesFilePath)),
      configFilePath(std::move(configFilePath))
{}

template <typename Call>
auto QuoteSession::attempt(FailedStep step, Call &&call, const QString &pendingFault)
{
    try {
        return call();
    } catch (const std::exception &error) {
        // The values listed are those held when the call failed.
        throw StepFailed{
            decodeAccentEntities(failureMessage(step, sentValues(), reasonOf(error), pendingFault)),
            mayPass(error)};
    }
}

ExchangeObserver QuoteSession::exchangeObserver() const
{
    return [journal = environment.journal](const ExchangeRecord &exchange) {
        journal->write(exchange);
    };
}

void QuoteSession::useSession(const QString &session, const QString &authKey)
{
    environment.journal->mask(session);
    environment.journal->mask(authKey);
    currentSession = session;
    currentAuthKey = authKey;
}

SentValues QuoteSession::sentValues() const
{
    return {currentSession, currentAuthKey, host.userId, host.artisanCode, quoteKey, fixedAuthPass};
}

SessionRecord QuoteSession::record() const
{
    return {currentAuthKey, currentSession, quoteKey, configuratorUrl};
}

// ---- Opening the session -----------------------------------------------------------------

QuoteSession::Next QuoteSession::open(const std::function<void(const QString &)> &showFamily)
{
    if (openingStarted)
        return Next::KeepWindowOpen;
    openingStarted = true;

    if (!readConfiguration())
        return Next::CloseWindow;
    if (const auto mismatch = versionMismatchMessage(host.hostVersion)) {
        environment.showMessage(*mismatch);
        return Next::CloseWindow;
    }
    chooseConfigurator(showFamily);
    if (configuratorUrl.isEmpty())
        return Next::KeepWindowOpen; // nothing to open: the button only closes the window

    status = Status::Opened;
    try {
        {
            const StepShown step(environment, shownStep,
                                 QStringLiteral("Connexion au service Tavrel…"));
            connectToService();
            logIn();
        }
        openQuote();
        launchConfigurator();
    } catch (const StepFailed &failure) {
        status = Status::OpeningFailed;
        environment.showMessage(failure.message);
        return Next::CloseWindow;
    }
    return Next::KeepWindowOpen;
}

bool QuoteSession::readConfiguration()
{
    ConfigReading reading;
    try {
        reading = readModuleConfig(configFilePath);
    } catch (const ModuleError &error) {
        environment.showMessage(error.message());
        return false;
    }
    const qsizetype messages = reading.fileMissing ? 1 : reading.missingSections.size();
    for (qsizetype i = 0; i < messages; ++i)
        environment.showMessage(notConfiguredMessage);
    host = reading.values;
    // Masked from the start: a refused login's Fault text, journaled before the saved session
    // is taken up, may quote it.
    environment.journal->mask(host.savedSession);
    environment.journal->mask(host.savedAuthKey);
    if (reading.isConfigured())
        environment.journal->writeUnmasked(
            QStringLiteral("Configuration : famille « %1 », %2")
                .arg(host.familyCode,
                     host.insertMode
                         ? QStringLiteral("nouveau devis")
                         : QStringLiteral("devis « %1 » à reprendre").arg(host.updateQuoteKey)));
    return reading.isConfigured();
}

void QuoteSession::chooseConfigurator(const std::function<void(const QString &)> &showFamily)
{
    const FamilyRow *family = families.find(host.familyCode);
    if (host.insertMode) {
        configuratorUrl = family ? family->address : QString();
    } else {
        // The address the host saved with the quote, whatever the family: the family only
        // chooses the picture.
        configuratorUrl = host.updateUrl;
        quoteKey = host.updateQuoteKey;
    }
    if (family)
        showFamily(family->code);
}

void QuoteSession::connectToService()
{
    service = attempt(FailedStep::ServiceProxy, [this] {
        return environment.serviceFactory(environment.timeouts, exchangeObserver());
    });
    if (!service)
        throw StepFailed{decodeAccentEntities(
            failureMessage(FailedStep::ServiceProxy, sentValues(),
                           QStringLiteral("le service WSQuonNetPortType est indisponible.")))};
}

void QuoteSession::logIn()
{
    QString session;
    QString authkey;
    try {
        service->Auth(loginCode, fixedAuthPass, clientVersion, session, authkey);
        useSession(session, authkey);
    } catch (const SoapFault &) {
        // The service refused the login: go on with the session saved by the previous run.
        useSession(host.savedSession, host.savedAuthKey);
    } catch (const std::exception &error) {
        throw StepFailed{decodeAccentEntities(
            failureMessage(FailedStep::OpeningAuth, sentValues(), reasonOf(error)))};
    }
}

void QuoteSession::openQuote()
{
    const StepShown step(environment, shownStep,
                         quoteKey.isEmpty() ? QStringLiteral("Création du devis…")
                                            : QStringLiteral("Réouverture du devis…"));
    if (quoteKey.isEmpty()) {
        quoteKey = attempt(FailedStep::InitCde, [this] {
            return service->InitCde(currentSession, currentAuthKey, host.userId,
                                    host.artisanCode + QStringLiteral("#") + gatewayUrl, QString(),
                                    QString(), QString());
        });
    } else {
        QString reopened = quoteKey;
        attempt(FailedStep::EditCde, [&] {
            service->EditCde(currentSession, currentAuthKey, host.userId, reopened,
                             host.artisanCode);
        });
        quoteKey = reopened;
    }
    quoteSession = currentSession;
}

void QuoteSession::launchConfigurator()
{
    const StepShown step(environment, shownStep, QStringLiteral("Ouverture du configurateur…"));
    const QString webLogin = attempt(FailedStep::GoToIdweb, [this] {
        return service->GoToIdweb(currentSession, currentAuthKey, host.userId, fixedUniqKey);
    });
    environment.journal->mask(webLogin);
    // The address ends in "sessionQuon=": the web login becomes that parameter's value.
    const QString address = configuratorUrl + webLogin;
    const BrowserLaunch launch = environment.openUrl(address);
    configuratorOffered = true;
    // The fitter can still open it themselves: the web login has not been spent.
    if (!launch.opened)
        environment.showAddress(browserNotOpenedMessage(launch.reason, address), address);
}

void QuoteSession::reopenConfigurator()
{
    if (!configuratorOffered || !service)
        return;
    // The fitter may change the quote in the page reopened: lines fetched before, by a press
    // whose files could not be saved, would no longer be the quote's.
    linesFetched = false;
    unsavedLines.reset();
    try {
        // A press logs in anew: the service opens its configurator for the quote only in a
        // session the quote was opened in.
        if (currentSession != quoteSession)
            openQuote();
        launchConfigurator();
    } catch (const StepFailed &failure) {
        environment.showMessage(failure.message);
    }
}

void QuoteSession::noteButtonUsable()
{
    environment.journal->writeUnmasked(QStringLiteral("Bouton « Récupérer le devis » utilisable"));
}

// ---- Retrieving the quote ----------------------------------------------------------------

QuoteSession::Next QuoteSession::retrieve()
{
    if (status == Status::NoSession)
        return Next::CloseWindow;
    // A press after one of the host's files could not be saved redoes only what failed: the
    // service is not called again, nor the PDF question asked again.
    if (!linesFetched) {
        linesFetched = true;
        if (status == Status::Opened && !currentSession.isEmpty() && !currentAuthKey.isEmpty())
            unsavedLines = fetchLines();
    }
    // The host must never pair a new quote key with an old lines file.
    if (unsavedLines && !saveLines())
        return Next::KeepWindowOpen;
    if (!writeBack())
        return Next::KeepWindowOpen; // the fitter frees the file and presses the button again
    service.reset();
    return Next::CloseWindow;
}

std::optional<QByteArray> QuoteSession::fetchLines()
{
    for (int attemptNumber = 1;; ++attemptNumber) {
        if (attemptNumber > 1) {
            environment.journal->writeUnmasked(
                QStringLiteral("Récupération du devis : tentative %1").arg(attemptNumber));
            WaitControl::instance().clearCancel(); // the fitter chose to go on
        }
        try {
            return fetchLinesOnce();
        } catch (const StepFailed &failure) {
            if (!failure.mayPass) {
                environment.showMessage(failure.message);
                return std::nullopt;
            }
            if (!environment.offerRetry(failure.message))
                return std::nullopt;
        }
    }
}

QByteArray QuoteSession::fetchLinesOnce()
{
    QString pendingFault;
    {
        const StepShown step(environment, shownStep,
                             QStringLiteral("Connexion au service Tavrel…"));
        logInAgain(pendingFault);
    }

    const StepShown step(environment, shownStep, QStringLiteral("Récupération du devis…"));
    QByteArray lines;
    attempt(
        FailedStep::Retrieval,
        [this, &lines] {
            offerPdf();
            lines = quoteLinesFileBytes(service->GetDevisDetail(
                currentSession, currentAuthKey, host.userId, quoteKey, host.artisanCode));
        },
        pendingFault);
    return lines;
}

bool QuoteSession::saveLines()
{
    const StepShown step(environment, shownStep, QStringLiteral("Enregistrement…"));
    try {
        replaceFileAtomically(linesFilePath, *unsavedLines);
    } catch (const ModuleError &error) {
        environment.showMessage(error.message());
        return false;
    }
    environment.journal->writeUnmasked(
        writtenFile(QStringLiteral("Fichier des lignes écrit"), linesFilePath));
    unsavedLines.reset();
    return true;
}

void QuoteSession::prepareRetrieval()
{
    if (status == Status::Opened && service && !linesFetched)
        service->openConnectionAhead();
}

void QuoteSession::logInAgain(QString &pendingFault)
{
    try {
        QString session = currentSession;
        QString authkey = currentAuthKey;
        service->Auth(host.userId, fixedAuthPass, QString(), session, authkey);
        useSession(session, authkey);
    } catch (const SoapFault &fault) {
        // Not shown now: the saved session may still work; the fault heads any later error.
        pendingFault = fault.message();
        useSession(host.savedSession, host.savedAuthKey);
    } catch (const std::exception &error) {
        throw StepFailed{decodeAccentEntities(failureMessage(FailedStep::RetrievalAuth,
                                                             sentValues(), reasonOf(error))),
                         mayPass(error)};
    }
}

void QuoteSession::offerPdf()
{
    const QString address = service->GetPrintUrl(currentSession, currentAuthKey, host.userId,
                                                 quoteKey, host.artisanCode);
    if (address.isEmpty())
        return;
    // The connections of what follows the answer (the PDF, the lines) open while the fitter reads
    // the question.
    preOpenConnection(address);
    service->openConnectionAhead();
    if (!environment.askYesNo(QStringLiteral("Voulez-vous télécharger le PDF Tavrel ?")))
        return;

    const QString folder = QDir(environment.executableDir).filePath(QStringLiteral("PDF"));
    if (!isUsablePdfFolder(folder)) {
        environment.showMessage(
            QStringLiteral("Impossible de créer le répertoire PDF du module Tavrel."));
        return;
    }
    // The name carries the time the download ended.
    QString saved;
    {
        const StepShown step(environment, shownStep, QStringLiteral("Téléchargement du PDF…"));
        saved = downloadPdf(
            address, folder, [this] { return pdfFileName(environment.now(), environment.locale); },
            environment.timeouts, exchangeObserver());
    }
    environment.journal->writeUnmasked(writtenFile(QStringLiteral("PDF écrit"), saved));
    service->openConnectionAhead(); // for the lines, while the fitter reads where the PDF went
    environment.showMessage(QStringLiteral("Fichier enregistré dans : ") +
                            QDir::toNativeSeparators(saved));
}

bool QuoteSession::writeBack()
{
    QStringList notStored;
    try {
        const StepShown step(environment, shownStep, QStringLiteral("Enregistrement…"));
        notStored = writeSessionRecord(configFilePath, record());
        environment.journal->writeUnmasked(
            writtenFile(QStringLiteral("Configuration écrite"), configFilePath));
    } catch (const ModuleError &error) {
        environment.showMessage(error.message());
        return false;
    }
    // Told once; pressing again could not store them either.
    if (!notStored.isEmpty())
        environment.showMessage(valuesNotStoredMessage(notStored));
    return true;
}
