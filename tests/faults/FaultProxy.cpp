/*
 * Runs the fault proxy script as a python3 child and talks to it one line at a time over its stdin
 * and stdout. start passes the settings as command-line flags and waits for a single "ready" line
 * giving both ports and the authority file. After that, enter and takeFates each send one command
 * and read one answer line through ask and readLine. Every failure returns false, and most of them
 * leave a message in error. The destructor sends "quit" and stops the process if it has not ended
 * within five seconds.
 */
#include "FaultProxy.h"

#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

FaultProxy::FaultProxy()
{
    // Sends the script's stderr to the test's own stderr, so that stdout carries only protocol
    // lines.
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithThisProcess(python);
}

FaultProxy::~FaultProxy()
{
    if (python.state() == QProcess::Running) {
        // "quit" followed by closing stdin lets the script end by itself; stopProcess is used only
        // if it has not finished after 5000 ms.
        python.write("quit\n");
        python.closeWriteChannel();
        if (!python.waitForFinished(5000))
            stopProcess(python);
    }
}

bool FaultProxy::start(const Settings &settings)
{
    // The first argument is the script path, taken from the TAVREL_FAULT_PROXY macro; every
    // setting becomes a flag and its value.
    QStringList arguments{QStringLiteral(TAVREL_FAULT_PROXY),    QStringLiteral("--backend"),
                          QString::number(settings.backendPort), QStringLiteral("--seed"),
                          QString::number(settings.seed),        QStringLiteral("--rate"),
                          QString::number(settings.rate),        QStringLiteral("--idle-ms"),
                          QString::number(settings.idleMs),      QStringLiteral("--stall-ms"),
                          QString::number(settings.stallMs)};
    if (!settings.logPath.isEmpty())
        arguments << QStringLiteral("--log") << settings.logPath;
    python.start(QStringLiteral("python3"), arguments);
    QByteArray ready;
    // The authority and the certificate are made first: openssl takes a moment.
    if (!python.waitForStarted(10'000) || !readLine(ready, 60'000)) {
        // readLine has already put the cause, such as "no answer in time" or "it has ended", in
        // error.
        error = QStringLiteral("the fault proxy did not start: ") + error;
        return false;
    }
    // For example "ready 40001 40002 ca.pem\n" splits into four words: the plain port 40001, the
    // TLS port 40002, and the authority path.
    const QList<QByteArray> words = ready.trimmed().split(' ');
    if (words.size() != 4 || words[0] != "ready") {
        error = QStringLiteral("the fault proxy said: ") + QString::fromUtf8(ready);
        return false;
    }
    // toUShort gives 0 for text that is not a number or does not fit, which the check below turns
    // into failure.
    plain = words[1].toUShort();
    tls = words[2].toUShort();
    authority = QString::fromUtf8(words[3]);
    return plain != 0 && tls != 0;
}

bool FaultProxy::readLine(QByteArray &line, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Waits until a whole line is buffered; a partial line keeps the loop going.
    while (!python.canReadLine()) {
        if (python.state() != QProcess::Running || deadline.hasExpired() ||
            !python.waitForReadyRead(int(deadline.remainingTime()))) {
            error = python.state() == QProcess::Running ? QStringLiteral("no answer in time")
                                                        : QStringLiteral("it has ended");
            return false;
        }
    }
    line = python.readLine();
    return true;
}

bool FaultProxy::ask(const QByteArray &command, QByteArray &answer)
{
    python.write(command + '\n');
    // A timed-out wait counts as failure only if bytes are still unsent.
    if (!python.waitForBytesWritten(10'000) && python.bytesToWrite() > 0) {
        error = QStringLiteral("the fault proxy does not read its commands");
        return false;
    }
    return readLine(answer, 10'000);
}

bool FaultProxy::enter(int job, const QString &phase)
{
    QByteArray answer;
    // Succeeds only when the trimmed answer is exactly "ok".
    return ask("job " + QByteArray::number(job) + ' ' + phase.toUtf8(), answer) &&
           answer.trimmed() == "ok";
}

bool FaultProxy::takeFates(int job, QList<ConnectionFate> &fates)
{
    QByteArray answer;
    if (!ask("fates " + QByteArray::number(job), answer))
        return false;
    QJsonParseError parsing;
    // The answer is one line holding a JSON array with one object per fate.
    const QJsonDocument document = QJsonDocument::fromJson(answer, &parsing);
    if (parsing.error != QJsonParseError::NoError || !document.isArray()) {
        error = QStringLiteral("unreadable fates: ") + QString::fromUtf8(answer);
        return false;
    }
    // The caller's list is cleared only after the answer has parsed, so on failure it keeps its
    // old contents.
    fates.clear();
    for (const QJsonValue &value : document.array()) {
        const QJsonObject o = value.toObject();
        // Absent keys give 0 or an empty string; the script uses "idle_ms" for idleMs.
        fates.append({o.value(u"job").toInt(), o.value(u"phase").toString(),
                      o.value(u"connection").toInt(), o.value(u"transport").toString(),
                      o.value(u"operation").toString(), o.value(u"kind").toString(),
                      o.value(u"idle_ms").toInt()});
    }
    return true;
}
