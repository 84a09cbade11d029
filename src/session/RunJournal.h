#pragma once

#include "ExchangeRecord.h"

#include <QFile>
#include <QString>
#include <QStringList>

// What one run did, for the people who support fitters: one text file per run (UTF-8, CR LF),
// each line the local time and one event, the newest runs kept.
// Texts that may carry what opens the service or a file (messages, questions, addresses, the
// service's faults) are cleaned before they are cut or written: every address loses its user
// and its query, and each value given to mask() is shown as its first two characters and "…".
// Each event is cut to a few KiB and the file to a few MiB: a server's novel never makes a
// journal of gigabytes. Writing the journal never disturbs the run: a journal that cannot be
// written is left out, line by line, and it never throws.
class RunJournal
{
public:
    static constexpr int keptRuns = 20;
    static constexpr qsizetype maxEventBytes = 4 * 1024;
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    // A journal that writes nowhere.
    RunJournal() = default;
    // Starts this run's file in folder, made when missing, and deletes the oldest journals there
    // so that `kept` remain with this one. Files of other names are left alone.
    explicit RunJournal(const QString &folder, int kept = keptRuns,
                        qint64 fileLimit = maxFileBytes);

    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    // This run's file; empty when there is none.
    QString filePath() const;

    // From now on, value is written masked. A value of 6 characters or more is masked wherever
    // it appears; a shorter one only where it stands as a whole token, so that a session "20"
    // leaves "HTTP 200" alone.
    void mask(const QString &value);

    // Adds one event that may hold values from outside the module: cleaned, then cut.
    void write(const QString &text);
    // Adds one of the module's own events, its paths and numbers: written as it is, only cut.
    // It must carry nothing from the service or the fitter's answers.
    void writeUnmasked(const QString &text);
    // Adds one request to a server: what, where, the HTTP status and how it ended.
    void write(const ExchangeRecord &exchange);

private:
    QString cleaned(const QString &text) const;
    QString masked(QString text) const;
    void append(const QString &event);

    QFile file;
    QStringList secrets; // the longest first, so that none is masked half
    qint64 fileLimit = maxFileBytes;
    bool limitReached = false;
};

// Where runs keep their journals: "journal" in the user's local application data folder
// (%LOCALAPPDATA%\Module_Tavrel on Windows, ~/.local/share/Module_Tavrel on Linux); empty when
// the system names none. Needs the application's name set.
QString defaultJournalFolder();
