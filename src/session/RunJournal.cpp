#include "RunJournal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

// journal_<date>_<time>_<process>.txt: names sort in the order the runs started.
const QRegularExpression
    fileNameForm(QStringLiteral(R"(^journal_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{3}_\d+\.txt$)"));

void deleteOldest(const QDir &folder, int keep)
{
    const QStringList journals = folder.entryList(QDir::Files, QDir::Name).filter(fileNameForm);
    for (qsizetype i = 0; i + keep < journals.size(); ++i)
        QFile::remove(folder.filePath(journals.at(i)));
}

} // namespace

RunJournal::RunJournal(const QString &folder, int kept)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    const QDir dir(folder);
    deleteOldest(dir, std::max(kept - 1, 0));
    const QString name =
        QStringLiteral("journal_%1_%2.txt")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz")))
            .arg(QCoreApplication::applicationPid());
    file.setFileName(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.setFileName(QString());
}

QString RunJournal::filePath() const
{
    return file.isOpen() ? file.fileName() : QString();
}

void RunJournal::mask(const QString &value)
{
    if (value.isEmpty() || secrets.contains(value))
        return;
    secrets << value;
    std::stable_sort(secrets.begin(), secrets.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

QString RunJournal::masked(QString text) const
{
    for (const QString &secret : secrets) {
        const QString shown =
            secret.size() < 6 ? QStringLiteral("…") : secret.left(2) + QStringLiteral("…");
        text.replace(secret, shown);
    }
    return text;
}

void RunJournal::write(const QString &text)
{
    if (!file.isOpen())
        return;
    QString lines = masked(text);
    lines.remove(u'\r');
    lines.replace(u'\n', QStringLiteral("\r\n                         "));
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
        QStringLiteral("  ") + lines + QStringLiteral("\r\n");
    // Flushed at once: what a run did before it was killed stays readable.
    file.write(line.toUtf8());
    file.flush();
}

void RunJournal::write(const ExchangeRecord &exchange)
{
    QString line = QStringLiteral("Appel %1 (%2) : ").arg(exchange.what, exchange.url.toString());
    line += exchange.httpStatus ? QStringLiteral("HTTP %1").arg(exchange.httpStatus)
                                : QStringLiteral("sans réponse HTTP");
    line += QStringLiteral(", %1 octets en %2 ms")
                .arg(exchange.bytes)
                .arg(qint64(exchange.duration.count()));
    if (!exchange.fault.isEmpty())
        line += QStringLiteral(", faute du service : ") + exchange.fault;
    else if (!exchange.failure.isEmpty())
        line += QStringLiteral(", échec : ") + exchange.failure;
    else
        line += QStringLiteral(", réussi");
    write(line);
}

QString defaultJournalFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("journal"));
}
