#pragma once

#include "FaultProxy.h"
#include "FitterJob.h"

#include <QMap>
#include <QStringList>
#include <QTextStream>

// The figures of a run, added up job by job and printed at its end.
class RunFigures
{
public:
    void add(const JobPlan &plan, const JobOutcome &outcome, const QList<ConnectionFate> &fates,
             const QStringList &broken);
    void print(QTextStream &out) const;

    int invariantsBroken() const { return int(brokenJobs.size()); }
    QStringList kindsNeverInjected(const QStringList &kinds) const;

private:
    struct PerPhase
    {
        int opening = 0;
        int retrieval = 0;
    };

    int jobs = 0;
    int tlsJobs = 0;
    int connections = 0;
    QMap<QString, PerPhase> faults; // by kind
    int completedAtOnce = 0;
    int completedAfterRetry = 0;
    int endedInOpening = 0;
    int endedInRetrieval = 0;
    int outOfRetries = 0;
    int retriesTaken = 0;
    QStringList brokenJobs; // "job N: what broke"
};
