/*
 * Checks one job's outcome against the run's invariants, and returns one line for each broken
 * rule, or an empty list when all of them hold. Five independent checks append to a shared list in
 * a fixed order: the service record, then the files, the INI, the times and the retrieval. The
 * time bounds come from the HTTP timeouts plus a fixed slack, and they are exported as well.
 */
#include "JobInvariants.h"

#include "IniFile.h"

#include <QDir>

using namespace std::chrono_literals;

namespace {

// Local work around the calls (files, the journal), on a machine busy with other jobs.
constexpr std::chrono::milliseconds slack = 2s;

// The file without its Session section: what the module must leave as it was.
QByteArray outsideSession(const QByteArray &ini)
{
    QByteArray kept;
    bool inSession = false;
    // Splitting on '\n' keeps each line's '\r', so the kept bytes match the file's own. Every
    // header switches inSession, which drops [Session] and its keys up to the next header. Both
    // sides get the same trailing '\n', so comparing them is unaffected.
    for (const QByteArray &line : ini.split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.startsWith('['))
            inSession = text.compare("[Session]", Qt::CaseInsensitive) == 0;
        if (!inSession)
            kept += line + '\n';
    }
    return kept;
}

void checkServiceRecord(const JobOutcome &outcome, QStringList &broken)
{
    for (const QString &operation : {QStringLiteral("InitCde"), QStringLiteral("EditCde")}) {
        // A creating operation may arrive once or not at all, and twice or more breaks the
        // invariant.
        const qsizetype times = outcome.received.count(operation);
        if (times > 1)
            broken << QStringLiteral("%1 reached the service %2 times").arg(operation).arg(times);
    }
    if (!outcome.receivedAfterEnd.isEmpty())
        broken << QStringLiteral("%1 reached the service once the run had ended")
                      .arg(outcome.receivedAfterEnd.join(QStringLiteral(", ")));
}

void checkFiles(const JobOutcome &outcome, const QByteArray &faultFreeLines, QStringList &broken)
{
    // An absent lines file passes, but a present one must equal the fault-free bytes exactly.
    if (outcome.linesFile && *outcome.linesFile != faultFreeLines)
        broken << QStringLiteral("the lines file (%1 bytes) is not the fault-free job's (%2 bytes)")
                      .arg(outcome.linesFile->size())
                      .arg(faultFreeLines.size());
    for (auto pdf = outcome.pdfFolder.cbegin(); pdf != outcome.pdfFolder.cend(); ++pdf) {
        // A PDF counts as whole when its name ends in .pdf and its bytes start with %PDF- and end,
        // past trailing whitespace, with %%EOF.
        if (!pdf.key().endsWith(QLatin1String(".pdf")) || !pdf.value().startsWith("%PDF-") ||
            !pdf.value().trimmed().endsWith("%%EOF"))
            broken << QStringLiteral("PDF/%1 is not a whole PDF (%2 bytes)")
                          .arg(pdf.key())
                          .arg(pdf.value().size());
    }
}

void checkIni(const JobOutcome &outcome, QStringList &broken)
{
    // When nothing was retrieved, the INI must be byte for byte what hostIni wrote.
    if (!outcome.opened || outcome.configuratorRefused) { // nothing retrieved: nothing written
        if (outcome.iniAfter != outcome.iniBefore)
            broken << QStringLiteral("the INI changed though nothing was retrieved");
        return;
    }
    if (outsideSession(outcome.iniAfter) != outsideSession(outcome.iniBefore))
        broken << QStringLiteral("the INI's bytes outside its Session section changed");
    const IniFile ini(QDir(outcome.folder).filePath(QStringLiteral("config Tavrel.ini")));
    const QString session = QStringLiteral("Session");
    const QList<std::pair<QString, QString>> expected{
        {QStringLiteral("AuthKey"), outcome.record.authKey},
        {QStringLiteral("Session"), outcome.record.session},
        {QStringLiteral("CleDevis"), outcome.record.quoteKey},
        {QStringLiteral("Url"), outcome.record.configuratorUrl},
        {QStringLiteral("Autre"), QStringLiteral("garde")}};
    for (const auto &[key, value] : expected) {
        // A missing key reads as nullopt, which never equals a value and is reported as <absent>;
        // Autre is the host's own key and must survive.
        const std::optional<QString> written = ini.value(session, key);
        if (written != value)
            broken << QStringLiteral("the INI's Session/%1 is « %2 », not « %3 »")
                          .arg(key, written.value_or(QStringLiteral("<absent>")), value);
    }
}

void checkTimes(const JobOutcome &outcome, const HttpTimeouts &timeouts, QStringList &broken)
{
    if (outcome.openingTime > openingBound(timeouts))
        broken << QStringLiteral("the opening took %1 ms, more than its bound of %2 ms")
                      .arg(outcome.openingTime.count())
                      .arg(openingBound(timeouts).count());
    // For example, with a soapCall of 2 s and a pdfDownload of 4 s, one attempt may take 12 s, and
    // two retries raise the bound to 36 s.
    const auto retrievalBound = (1 + outcome.retriesTaken) * retrievalAttemptBound(timeouts);
    if (outcome.retrievalTime > retrievalBound)
        broken << QStringLiteral("the retrieval took %1 ms in %2 attempts, more than their bound "
                                 "of %3 ms")
                      .arg(outcome.retrievalTime.count())
                      .arg(1 + outcome.retriesTaken)
                      .arg(retrievalBound.count());
}

void checkRetrieved(const JobOutcome &outcome, const QList<ConnectionFate> &fates,
                    QStringList &broken)
{
    if (outcome.configuratorRefused)
        broken << QStringLiteral("the configurator refused the address the module opened");
    if (outcome.windowLeftOpen)
        broken << QStringLiteral("the window stayed open after three presses");
    for (const QString &question : outcome.unexpectedQuestions)
        broken << QStringLiteral("unexpected question: ") + question;
    const bool openingHit = std::any_of(fates.cbegin(), fates.cend(), [](const auto &fate) {
        return fate.faulty() && fate.phase == QLatin1String("opening");
    });
    // More offers than maxRetries means the fitter ran out of « Réessayer ».
    const bool retriesLeft = outcome.retryOffers <= JobPlan::maxRetries;
    // Without an opening fault, with retries left and the configurator accepting, the job should
    // have written its lines file; the message depends on whether the opening itself succeeded.
    if (!openingHit && !outcome.linesFile && retriesLeft && !outcome.configuratorRefused)
        broken << (outcome.opened
                       ? QStringLiteral("its faults all fell on the retrieval, yet no lines file "
                                        "(« Réessayer » offered %1 times; last message: %2)")
                             .arg(outcome.retryOffers)
                             .arg(outcome.messages.value(outcome.messages.size() - 1).simplified())
                       : QStringLiteral("the opening failed without a fault: %1")
                             .arg(outcome.messages.join(QStringLiteral(" | ")).simplified()));
}

} // namespace

// For example, a soapCall of 2 s gives 3 × 2 + 2 = 8 s.
std::chrono::milliseconds openingBound(const HttpTimeouts &timeouts)
{
    // Auth, then InitCde or EditCde, then GoToIdweb: a resend stays within its call's deadline.
    return 3 * timeouts.soapCall + slack;
}

// The three SOAP calls are bounded by soapCall and the PDF by pdfDownload.
std::chrono::milliseconds retrievalAttemptBound(const HttpTimeouts &timeouts)
{
    // Auth, GetPrintUrl, the PDF, GetDevisDetail.
    return 3 * timeouts.soapCall + timeouts.pdfDownload + slack;
}

QStringList brokenInvariants(const JobOutcome &outcome, const QByteArray &faultFreeLines,
                             const QList<ConnectionFate> &fates, const HttpTimeouts &timeouts)
{
    QStringList broken;
    checkServiceRecord(outcome, broken);
    checkFiles(outcome, faultFreeLines, broken);
    checkIni(outcome, broken);
    checkTimes(outcome, timeouts, broken);
    checkRetrieved(outcome, fates, broken);
    return broken;
}
