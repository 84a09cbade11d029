#pragma once

#include "ExchangeRecord.h"

#include <QFile>
#include <QString>
#include <QStringList>

// What one run did, for the people who support fitters: one text file per run (UTF-8, CR LF),
// each line the local time and one event, the newest runs kept. Values that open the service
// (the pass, the auth keys, the sessions, the web logins) are written as their first two
// characters and "…". Writing the journal never disturbs the run: a journal that cannot be
// written is left out, line by line.
class RunJournal
{
public:
    static constexpr int keptRuns = 20;

    // A journal that writes nowhere.
    RunJournal() = default;
    // Starts this run's file in folder, made when missing, and deletes the oldest journals there
    // so that `kept` remain with this one. Files of other names are left alone.
    explicit RunJournal(const QString &folder, int kept = keptRuns);

    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    // This run's file; empty when there is none.
    QString filePath() const;

    // From now on, value is written masked wherever it appears. Values of fewer than 6
    // characters are masked whole.
    void mask(const QString &value);

    // Adds one event; a text of several lines is indented under its time.
    void write(const QString &text);
    // Adds one request to a server: what, where, the HTTP status and how it ended.
    void write(const ExchangeRecord &exchange);

private:
    QString masked(QString text) const;

    QFile file;
    QStringList secrets; // the longest first, so that none is masked half
};

// Where runs keep their journals: "journal" in the user's local application data folder
// (%LOCALAPPDATA%\Module_Tavrel on Windows, ~/.local/share/Module_Tavrel on Linux); empty when
// the system names none. Needs the application's name set.
QString defaultJournalFolder();
