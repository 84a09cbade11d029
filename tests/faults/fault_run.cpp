// Whole jobs of the module through a proxy that breaks connections (fault_proxy.py), with the
// invariants of each job checked and the run's figures printed. Exits 1 when an invariant broke
// (or, asked to, when a kind of fault was never injected), 2 when the run itself could not go on.

#include "../common/TrustedAuthority.h"
#include "FaultProxy.h"
#include "FitterJob.h"
#include "JobContent.h"
#include "JobInvariants.h"
#include "RunFigures.h"
#include "SubstituteService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

using namespace std::chrono_literals;

namespace {

// Short, so that a stall costs little, and long enough that a busy machine's slow answer is
// not taken for one.
constexpr HttpTimeouts runTimeouts{2s, 4s, 4s};

const QStringList faultKinds{"reset-before-request", "idle-close", "reset-after-request",
                             "cut-mid-answer",       "stall",      "front-503"};

// A job's plan, drawn from the seed and its number alone: running the job again alone, with
// the same seed, plans it the same.
JobPlan planOf(quint64 seed, int number)
{
    const quint32 seeds[] = {quint32(seed), quint32(seed >> 32), quint32(number)};
    QRandomGenerator draw(seeds);
    JobPlan plan;
    plan.number = number;
    plan.line = number % 2 == 0 ? JobPlan::Line::Plain : JobPlan::Line::Tls;
    plan.content = int(draw.bounded(quint32(jobContents().size())));
    // Now and then the service's first Auth is slow: the connection opened meanwhile for the
    // quote's creation has sat idle when its request comes.
    plan.slowOpeningAuthMs = draw.bounded(4) == 0 ? 300 : 0;
    plan.momentSeed = draw.generate();
    return plan;
}

struct Options
{
    int jobs = 40;
    int firstJob = 1;
    double rate = 0.1;
    quint64 seed = 1;
    bool requireEveryKind = false;
    QString fatesLog;
};

Options parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Whole jobs through a fault-injecting proxy."));
    parser.addHelpOption();
    const QCommandLineOption jobs(QStringLiteral("jobs"), QStringLiteral("Number of jobs."),
                                  QStringLiteral("n"), QStringLiteral("40"));
    const QCommandLineOption firstJob(QStringLiteral("first-job"),
                                      QStringLiteral("Number of the first job (to replay one)."),
                                      QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Faults per connection that brings a request."),
                                  QStringLiteral("0..1"), QStringLiteral("0.1"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the draws."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption everyKind(QStringLiteral("require-every-kind"),
                                       QStringLiteral("Fail when a kind of fault never came."));
    const QCommandLineOption fatesLog(QStringLiteral("fates-log"),
                                      QStringLiteral("File the proxy appends each fate to."),
                                      QStringLiteral("path"));
    parser.addOptions({jobs, firstJob, rate, seed, everyKind, fatesLog});
    parser.process(app);
    return {parser.value(jobs).toInt(),    parser.value(firstJob).toInt(),
            parser.value(rate).toDouble(), parser.value(seed).toULongLong(),
            parser.isSet(everyKind),       parser.value(fatesLog)};
}

// The lines file of a fault-free job of each content, straight to the service.
bool faultFreeLines(FitterJobs &jobs, const QDir &runFolder, QList<QByteArray> &lines,
                    QTextStream &out)
{
    for (int content = 0; content < jobContents().size(); ++content) {
        const QString folder = runFolder.filePath(QStringLiteral("fault-free-%1").arg(content));
        QDir().mkpath(folder);
        JobPlan plan;
        plan.content = content;
        JobOutcome outcome;
        if (!jobs.run(plan, folder, outcome) || !outcome.linesFile) {
            out << "The fault-free job of content " << content << " failed: " << jobs.error()
                << outcome.messages.join(QStringLiteral(" | ")) << "\n";
            return false;
        }
        lines << *outcome.linesFile;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app);
    QTextStream out(stdout);

    SubstituteService service;
    if (!service.start()) {
        out << "The substitute service did not start: " << service.errorString() << "\n";
        return 2;
    }
    FaultProxy proxy;
    if (!proxy.start({.backendPort = service.port(),
                      .seed = options.seed,
                      .rate = options.rate,
                      .logPath = options.fatesLog}) ||
        !trustCertificateAuthority(proxy.authorityPath())) {
        out << "The fault proxy did not start: " << proxy.errorString() << "\n";
        return 2;
    }
    QTemporaryDir runFolder;
    FitterJobs jobs(service, &proxy, runTimeouts);
    QList<QByteArray> expectedLines;
    if (!runFolder.isValid() || !faultFreeLines(jobs, QDir(runFolder.path()), expectedLines, out))
        return 2;

    out << "Seed " << options.seed << ", " << options.rate * 100
        << " % of the connections that bring a request broken, jobs " << options.firstJob << " to "
        << options.firstJob + options.jobs - 1 << "\n";
    out.flush();
    RunFigures figures;
    for (int number = options.firstJob; number < options.firstJob + options.jobs; ++number) {
        const JobPlan plan = planOf(options.seed, number);
        const QString folder =
            QDir(runFolder.path()).filePath(QStringLiteral("job-%1").arg(number));
        QDir().mkpath(folder);
        JobOutcome outcome;
        QList<ConnectionFate> fates;
        if (!jobs.run(plan, folder, outcome) || !proxy.takeFates(number, fates)) {
            out << "Job " << number << " could not run: " << jobs.error() << proxy.errorString()
                << "\n";
            return 2;
        }
        const QStringList broken =
            brokenInvariants(outcome, expectedLines.at(plan.content), fates, runTimeouts);
        figures.add(plan, outcome, fates, broken);
        if (broken.isEmpty()) {
            QDir(folder).removeRecursively();
        } else {
            runFolder.setAutoRemove(false); // its files and journal, for whoever looks into it
            out << "Job " << number << " (seed " << options.seed
                << ") broke: " << broken.join(QStringLiteral("; ")) << "\n  its files: " << folder
                << "\n";
        }
        if ((number - options.firstJob + 1) % 50 == 0)
            out << (number - options.firstJob + 1) << " jobs done\n";
        out.flush();
    }

    figures.print(out);
    const QStringList missing = figures.kindsNeverInjected(faultKinds);
    if (options.requireEveryKind && !missing.isEmpty()) {
        out << "Never injected: " << missing.join(QStringLiteral(", ")) << "\n";
        return 1;
    }
    return figures.invariantsBroken() == 0 ? 0 : 1;
}
