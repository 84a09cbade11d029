#include "RunJournal.h"

#include "JournalText.h"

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

RunJournal::RunJournal(const QString &folder, int kept, qint64 fileLimit) : fileLimit(fileLimit)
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
        if (secret.size() >= 6)
            text.replace(secret, secret.left(2) + QStringLiteral("…"));
        else
            text = replacedAsToken(std::move(text), secret, QStringLiteral("…"));
    }
    return text;
}

QString RunJournal::cleaned(const QString &text) const
{
    // Cleaned before it is cut, so that no secret keeps the part before the cut; but only a
    // window of the text, far larger than an event, so that a server's 64 MiB is never worked
    // over. What straddles the event's cut lies whole inside the window.
    constexpr qsizetype windowCharacters = 256 * 1024;
    qsizetype kept = std::min(text.size(), windowCharacters);
    if (kept < text.size() && text.at(kept - 1).isHighSurrogate())
        --kept;
    return cutToBytes(masked(withoutAddressSecrets(text.left(kept))), maxEventBytes,
                      utf8Size(QStringView(text).mid(kept)));
}

void RunJournal::append(const QString &event)
{
    if (!file.isOpen() || limitReached)
        return;
    const QString time =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QString lines = event;
    lines.remove(u'\r');
    lines.replace(u'\n', QStringLiteral("\r\n                         "));
    QByteArray line = (time + QStringLiteral("  ") + lines + QStringLiteral("\r\n")).toUtf8();
    if (file.size() + line.size() > fileLimit) {
        limitReached = true;
        line = (time +
                QStringLiteral("  Journal arrêté : il a atteint sa taille limite de %1 Ko")
                    .arg(fileLimit / 1024) +
                QStringLiteral("\r\n"))
                   .toUtf8();
    }
    // Flushed at once: what a run did before it was killed stays readable.
    file.write(line);
    file.flush();
}

void RunJournal::write(const QString &text)
{
    try {
        append(cleaned(text));
    } catch (...) {
        // The journal is for support; the run goes on without this event.
    }
}

void RunJournal::writeUnmasked(const QString &text)
{
    try {
        append(cutToBytes(text, maxEventBytes));
    } catch (...) {
    }
}

void RunJournal::write(const ExchangeRecord &exchange)
{
    try {
        // Only what came from outside is cleaned: the status, sizes and durations are numbers
        // of the module's own, which a short masked value must not touch.
        QString line =
            QStringLiteral("Appel %1 (%2) : ").arg(exchange.what, cleaned(exchange.url.toString()));
        line += exchange.httpStatus ? QStringLiteral("HTTP %1").arg(exchange.httpStatus)
                                    : QStringLiteral("sans réponse HTTP");
        line += QStringLiteral(", %1 octets en %2 ms")
                    .arg(exchange.bytes)
                    .arg(qint64(exchange.duration.count()));
        if (!exchange.fault.isEmpty())
            line += QStringLiteral(", faute du service : ") + cleaned(exchange.fault);
        else if (!exchange.failure.isEmpty())
            line += QStringLiteral(", échec : ") + cleaned(exchange.failure);
        else
            line += QStringLiteral(", réussi");
        if (!exchange.lostFirstSending.isEmpty())
            line += QStringLiteral(" (envoyé une seconde fois, sur une nouvelle connexion : ") +
                    cleaned(exchange.lostFirstSending) + u')';
        append(line);
    } catch (...) {
    }
}

QString defaultJournalFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("journal"));
}
