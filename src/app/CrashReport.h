#pragma once

#include <QString>

// When the module dies of a fault, support learns how: the run's journal ends with a line
// « Arrêt anormal » saying what happened, and on Windows a minidump (the threads, their stacks
// and the modules loaded) lies beside the journal, named as it is with ".dmp".

// The newest dumps kept in the journal's folder, this run's included.
constexpr int keptCrashDumps = 5;

// From now on a fault of this process is reported in the journal at journalPath (this run's,
// open for appending) before the process ends as it would have. Deletes the oldest dumps beside
// it so that this run's has room among the kept ones. Does nothing without a journal.
void reportCrashes(const QString &journalPath);

// Where a crash of the run journaled at journalPath leaves its dump.
QString crashDumpPath(const QString &journalPath);

// Deletes the oldest dumps of folder (the journals' names with ".dmp", which sort in the order
// the runs started) so that at most `keep` remain. Other files are left alone.
void deleteOldestCrashDumps(const QString &folder, int keep);
