/*
 * Puts a run's crash dump beside its journal under the journal's base name, and prunes a folder's
 * dumps so the newest ones by name remain.
 */
#include "CrashReport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString crashDumpPath(const QString &journalPath)
{
    const QFileInfo journal(journalPath);
    return journal.dir().filePath(journal.completeBaseName() + QStringLiteral(".dmp"));
}

void deleteOldestCrashDumps(const QString &folder, int keep)
{
    static const QRegularExpression dumpName(
        QStringLiteral(R"(^journal_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{3}_\d+\.dmp$)"));
    const QDir dir(folder);
    const QStringList dumps = dir.entryList(QDir::Files, QDir::Name).filter(dumpName);
    // Names sort oldest first, so the first size minus keep are deleted: with 7 dumps and keep 4,
    // indexes 0 to 2 go; a keep at or above the count deletes none.
    for (qsizetype i = 0; i + keep < dumps.size(); ++i)
        QFile::remove(dir.filePath(dumps.at(i)));
}
