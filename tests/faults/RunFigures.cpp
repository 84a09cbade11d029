/*
 * Totals the figures of a run as add receives them job by job, and prints them in print. Each job
 * falls into exactly one of four ends: completed at once, completed after a retry, ended in the
 * opening, or ended in the retrieval. outOfRetries is a subset of the last of these.
 */
#include "RunFigures.h"

void RunFigures::add(const JobPlan &plan, const JobOutcome &outcome,
                     const QList<ConnectionFate> &fates, const QStringList &broken)
{
    ++jobs;
    if (plan.line == JobPlan::Line::Tls)
        ++tlsJobs;
    connections += int(fates.size());
    for (const ConnectionFate &fate : fates) {
        if (!fate.faulty())
            continue;
        PerPhase &count = faults[fate.kind];
        // Any phase other than "opening" counts as retrieval.
        ++(fate.phase == QLatin1String("opening") ? count.opening : count.retrieval);
    }
    retriesTaken += outcome.retriesTaken;
    if (outcome.linesFile) {
        // A lines file means the job completed, and it is classed by whether any « Réessayer » was
        // taken.
        ++(outcome.retriesTaken == 0 ? completedAtOnce : completedAfterRetry);
    } else if (!outcome.opened) {
        ++endedInOpening;
    } else {
        ++endedInRetrieval;
        // More offers than maxRetries means the fitter took all of them and was offered yet again.
        if (outcome.retryOffers > JobPlan::maxRetries)
            ++outOfRetries;
    }
    for (const QString &what : broken)
        brokenJobs << QStringLiteral("job %1: %2").arg(plan.number).arg(what);
}

QStringList RunFigures::kindsNeverInjected(const QStringList &kinds) const
{
    QStringList missing;
    for (const QString &kind : kinds) {
        // A kind enters faults only once a faulty connection of that kind has been counted.
        if (!faults.contains(kind))
            missing << kind;
    }
    return missing;
}

void RunFigures::print(QTextStream &out) const
{
    int injected = 0;
    for (const PerPhase &count : faults)
        injected += count.opening + count.retrieval;
    // Every job not on Tls counts as plain HTTP here.
    out << "Jobs: " << jobs << " (" << jobs - tlsJobs << " plain HTTP, " << tlsJobs << " TLS)\n"
        << "Connections that brought a request: " << connections
        << ", faults injected: " << injected << "\n"
        << "Faults by kind (in the opening / in the retrieval):\n";
    for (auto kind = faults.cbegin(); kind != faults.cend(); ++kind)
        out << "  " << qSetFieldWidth(22) << Qt::left << kind.key() << qSetFieldWidth(0)
            << kind->opening << " / " << kind->retrieval << "\n";
    out << "Completed at once: " << completedAtOnce << "\n"
        << "Completed after « Réessayer »: " << completedAfterRetry << " (" << retriesTaken
        << " « Réessayer » taken in all)\n"
        << "Ended with a message: " << endedInOpening + endedInRetrieval << " (in the opening "
        << endedInOpening << ", in the retrieval " << endedInRetrieval
        << ", of which out of « Réessayer » " << outOfRetries << ")\n"
        << "Invariants broken: " << brokenJobs.size() << "\n";
    for (const QString &line : brokenJobs)
        out << "  " << line << "\n";
    out.flush();
}
