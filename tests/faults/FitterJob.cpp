/*
 * Plays one fitter's job from start to end against the substitute service and gathers what it left
 * into a JobOutcome. run first resets and seeds the service and writes the host's INI. It then
 * builds a scripted environment whose dialogs each spend a random moment of the fitter's time,
 * opens the session, and adds the content's lines through the configurator address the session
 * handed out. Last, it presses retrieval up to three times. Before each phase of a proxied job,
 * the proxy is told the job's number and the phase, and every false return leaves its reason in
 * failure for error().
 */
#include "FitterJob.h"

#include "../common/TestFiles.h"
#include "../session/ScriptedEnvironment.h"
#include "ConnectionPool.h"
#include "FaultProxy.h"
#include "GetWSQuonNetPortType.h"
#include "JobContent.h"
#include "QuoteSession.h"
#include "SubstituteService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// The fitter reads, thinks or looks elsewhere; the application's event loop runs meanwhile, as
// it does under a message box, so that the connections opened ahead go on opening.
void spendMoment(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    // The timer quits the loop after duration, and exec keeps handling other events until then.
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// The fitter's moments: each drawn between 150 and 400 ms, long enough for a connection opened
// in it to have sat idle when its request comes; added up, to be left out of the job's times.
class FitterMoments
{
public:
    explicit FitterMoments(quint32 seed) : draw(seed) {}
    void spend()
    {
        // bounded(250) yields 0 to 249, so a moment lasts 150 to 399 ms; for example, a draw of
        // 100 spends 250 ms.
        const std::chrono::milliseconds duration{150 + draw.bounded(250)};
        spent += duration;
        spendMoment(duration);
    }
    // This is public so that run can zero it when it restarts its clock before the retrieval.
    std::chrono::milliseconds spent{0};

private:
    QRandomGenerator draw;
};

// The duration of clock, the moments spent meanwhile left out.
std::chrono::milliseconds activeTime(const QElapsedTimer &clock, FitterMoments &moments)
{
    // spent must count only the moments since clock started. For example, 1200 ms elapsed with
    // moments of 250 and 300 ms gives 650 ms.
    return std::chrono::milliseconds(clock.elapsed()) - moments.spent;
}

} // namespace

FitterJobs::FitterJobs(SubstituteService &service, FaultProxy *proxy, HttpTimeouts timeouts)
    : service(service), proxy(proxy), timeouts(timeouts)
{}

// Plain and Tls reach the proxy's loopback ports with the service's path, and Direct falls out of
// the switch to the service's own URL.
QString FitterJobs::serviceAddress(JobPlan::Line line) const
{
    switch (line) {
    case JobPlan::Line::Plain:
        return QStringLiteral("http://127.0.0.1:%1/api/index.php").arg(proxy->plainPort());
    case JobPlan::Line::Tls:
        return QStringLiteral("https://127.0.0.1:%1/api/index.php").arg(proxy->tlsPort());
    case JobPlan::Line::Direct:
        break;
    }
    return service.serviceUrl().toString();
}

bool FitterJobs::enter(const JobPlan &plan, const QString &phase)
{
    // The short-circuit leaves proxy untouched for Direct jobs, while the other lines dereference
    // it.
    if (plan.line == JobPlan::Line::Direct || proxy->enter(plan.number, phase))
        return true;
    failure = QStringLiteral("fault proxy: ") + proxy->errorString();
    return false;
}

bool FitterJobs::prepareService(const JobPlan &plan, const QString &folder, JobOutcome &outcome)
{
    // The saved session keys given here are the ones hostIni writes into the Session section. The
    // proxy's TLS port is set only when a proxy exists, and the slow Auth only when the plan asks
    // for it. Any failure stops the job before the INI is written.
    if (!service.reset() ||
        !service.addSession(QStringLiteral("SAVED-S"), QStringLiteral("SAVED-K")) ||
        (proxy && !service.setTlsFrontPort(proxy->tlsPort())) ||
        (plan.slowOpeningAuthMs > 0 &&
         !service.delayNext(QStringLiteral("Auth"), plan.slowOpeningAuthMs))) {
        failure = service.errorString();
        return false;
    }
    const JobContent &content = jobContents().at(plan.content);
    QString updateUrl;
    QString quoteKey;
    // Only a content with a saved quote is seeded; its key and update URL then go into the Update
    // section that hostIni writes with ModeInsert=0.
    if (!content.saved.isEmpty()) {
        quoteKey = service.seedQuote(content.saved);
        if (quoteKey.isEmpty()) {
            failure = service.errorString();
            return false;
        }
        updateUrl = service.baseUrl().toString() +
                    QStringLiteral("/3d/index.php?brand=T&range=dressing&sessionQuon=");
    }
    outcome.iniBefore = hostIni(content, updateUrl, quoteKey);
    // The INI must exist before run builds the session over this same path.
    writeBytes(QDir(folder).filePath(QStringLiteral("config Tavrel.ini")), outcome.iniBefore);
    return true;
}

bool FitterJobs::priceInBrowser(const JobPlan &plan, const QString &address, JobOutcome &outcome)
{
    // An empty jeton means the service refused the address. That is an outcome for the invariants
    // to judge, not a harness failure, so true is returned.
    const QString jeton = service.openConfigurator(QUrl(address));
    if (jeton.isEmpty()) {
        outcome.configuratorRefused = true;
        return true;
    }
    // The lines go through the configurator at the opened address's path, and the first one that
    // fails stops the job.
    for (const ligne &line : jobContents().at(plan.content).added) {
        if (!service.addLineInConfigurator(QUrl(address).path(), jeton, line)) {
            failure = service.errorString();
            return false;
        }
    }
    return true;
}

bool FitterJobs::receivedSoFar(QStringList &operations)
{
    QList<RecordedRequest> requests;
    if (!service.requests(requests)) {
        failure = service.errorString();
        return false;
    }
    operations.clear();
    // Requests carrying a SOAP operation are listed by that operation and downloads under /pdf/ as
    // "PDF"; any other request is dropped.
    for (const RecordedRequest &request : requests) {
        if (!request.operation.isEmpty())
            operations << request.operation;
        else if (request.path.startsWith(QLatin1String("/pdf/")))
            operations << QStringLiteral("PDF");
    }
    return true;
}

bool FitterJobs::run(const JobPlan &plan, const QString &folder, JobOutcome &outcome)
{
    // The outcome is cleared so that nothing from a previous job carries over.
    outcome = JobOutcome();
    outcome.folder = folder;
    if (!prepareService(plan, folder, outcome))
        return false;
    const QDir files(folder);

    ScriptedEnvironment script;
    script.answers = QList<bool>(JobPlan::maxRetries + 1, true); // the PDF, at each attempt
    // One answer for each « Réessayer » the fitter takes, so there are at most maxRetries.
    script.retryAnswers = QList<bool>(JobPlan::maxRetries, true);
    FitterMoments moments(plan.momentSeed);
    const QString address = serviceAddress(plan.line);
    SessionEnvironment environment = script.make(
        [address](const HttpTimeouts &given, const ExchangeObserver &observer) {
            return GetWSQuonNetPortType(false, address, nullptr, {}, given, observer);
        },
        folder);
    environment.timeouts = timeouts;
    environment.journal = std::make_shared<RunJournal>(files.filePath(QStringLiteral("journal")));
    // moments is declared before session, so it outlives these wrappers. Questions spend their
    // moment before answering, while messages spend it after showing.
    environment.askYesNo = [&moments, ask = environment.askYesNo](const QString &text) {
        moments.spend();
        return ask(text);
    };
    environment.offerRetry = [&moments, offer = environment.offerRetry](const QString &text) {
        moments.spend();
        return offer(text);
    };
    environment.showMessage = [&moments, show = environment.showMessage](const QString &text) {
        show(text);
        moments.spend();
    };
    const QString base = service.baseUrl().toString();
    // The five site addresses all point straight at the service; only the SOAP address chosen
    // above may go through the proxy.
    auto session = std::make_unique<QuoteSession>(
        std::move(environment), SiteAddresses{base, base, base, base, base},
        files.filePath(QStringLiteral("lignes.xml")),
        files.filePath(QStringLiteral("config Tavrel.ini")));

    if (!enter(plan, QStringLiteral("opening")))
        return false;
    QElapsedTimer clock;
    clock.start();
    const QuoteSession::Next afterOpening = session->open([](const QString &) {});
    outcome.openingTime = activeTime(clock, moments);
    // Both checks must hold for a job to count as opened, and the last URL opened is taken as the
    // configurator's.
    outcome.opened =
        afterOpening == QuoteSession::Next::KeepWindowOpen && !script.openedUrls.isEmpty();
    if (outcome.opened && !priceInBrowser(plan, script.openedUrls.constLast(), outcome))
        return false;

    if (outcome.opened && !outcome.configuratorRefused) {
        if (!enter(plan, QStringLiteral("retrieval")))
            return false;
        moments.spend(); // back from the browser
        session->prepareRetrieval();
        moments.spend();
        // Restarting the clock and zeroing spent together leave the moments spent before this
        // point out of retrievalTime.
        clock.restart();
        moments.spent = 0ms;
        // The window stays open only when a file could not be written: the fitter presses again.
        QuoteSession::Next next = session->retrieve();
        // press starts at 1 because the call above was the first press, so the fitter presses
        // three times at most.
        for (int press = 1; press < 3 && next == QuoteSession::Next::KeepWindowOpen; ++press)
            next = session->retrieve();
        outcome.retrievalTime = activeTime(clock, moments);
        outcome.windowLeftOpen = next == QuoteSession::Next::KeepWindowOpen;
    }
    // The record is read while the session still exists, since it is reset below.
    outcome.record = session->record();
    QStringList duringRun;
    // The count taken here splits received into what came during the run and what came after its
    // end.
    if (!receivedSoFar(duringRun))
        return false;
    session.reset(); // the window has closed: the run ends
    closeWaitingConnections();
    spendMoment(100ms); // whatever the end of the run still sent reaches the service
    if (!receivedSoFar(outcome.received))
        return false;
    // For example, 7 operations before the end and 8 after make the eighth one receivedAfterEnd.
    outcome.receivedAfterEnd = outcome.received.mid(duringRun.size());

    outcome.messages = script.messages;
    outcome.unexpectedQuestions = script.unexpected;
    outcome.retryOffers = int(script.retryOffers.size());
    // The script accepts no more than maxRetries, so 4 offers give 3 retries taken.
    outcome.retriesTaken = std::min(outcome.retryOffers, JobPlan::maxRetries);
    outcome.iniAfter = readBytes(files.filePath(QStringLiteral("config Tavrel.ini")));
    // The lines file stays unset when the job never wrote one.
    if (files.exists(QStringLiteral("lignes.xml")))
        outcome.linesFile = readBytes(files.filePath(QStringLiteral("lignes.xml")));
    const QDir pdfs(files.filePath(QStringLiteral("PDF")));
    // Hidden and system files are listed too, so every file in the PDF folder reaches the PDF
    // check.
    for (const QString &name : pdfs.entryList(QDir::Files | QDir::Hidden | QDir::System))
        outcome.pdfFolder.insert(name, readBytes(pdfs.filePath(name)));
    return true;
}
