/*
 * Serves scripted HTTP answers on the test's own thread. accept hooks each new socket to readFrom,
 * which buffers its bytes until a whole request is present, records it in received and calls
 * answer. answer picks the path's script, else the scriptAll fallback, else a 404. It then writes
 * the answer at once, closes the socket, or hands it to feed for a timed or endless body. Nothing
 * is served unless the thread runs an event loop.
 */
#include "ScriptedHttpServer.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

// feed tops an endless socket up only while fewer than 4 chunks (1 MiB) are queued.
constexpr qint64 endlessChunk = 256 * 1024;

QByteArray pathOf(const QByteArray &target)
{
    if (target.startsWith("http://") || target.startsWith("https://"))
        return QUrl::fromEncoded(target).path(QUrl::FullyEncoded).toLatin1();
    return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
}

} // namespace

ScriptedAnswer ScriptedAnswer::respond(int status, const QByteArray &headers,
                                       const QByteArray &body)
{
    ScriptedAnswer answer;
    // Content-Length always follows the caller's headers; head lacks the blank line, which answer
    // adds.
    answer.head = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n" + headers +
                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    answer.body = body;
    return answer;
}

ScriptedAnswer ScriptedAnswer::redirect(int status, const QByteArray &location,
                                        const QByteArray &extraHeaders)
{
    return respond(status, "Location: " + location + "\r\n" + extraHeaders, {});
}

ScriptedAnswer ScriptedAnswer::dropAfterRequest()
{
    ScriptedAnswer answer;
    answer.kind = Kind::DropAfterRequest;
    return answer;
}

ScriptedAnswer ScriptedAnswer::dribble(const QByteArray &headers, qint64 announcedLength,
                                       int intervalMs)
{
    ScriptedAnswer answer;
    answer.kind = Kind::Dribble;
    answer.head = "HTTP/1.1 200 OK\r\n" + headers +
                  "Content-Length: " + QByteArray::number(announcedLength) + "\r\n";
    // announcedLength spaces, so a dribble sends exactly the length it announced, one byte per
    // tick.
    answer.body = QByteArray(announcedLength, ' ');
    answer.intervalMs = intervalMs;
    return answer;
}

ScriptedAnswer ScriptedAnswer::endless(const QByteArray &headers)
{
    ScriptedAnswer answer;
    answer.kind = Kind::Endless;
    // Without Content-Length the body only ends when the socket closes.
    answer.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n" + headers;
    answer.body = QByteArray(endlessChunk, '%');
    return answer;
}

QByteArray ScriptedRequest::header(const QByteArray &name) const
{
    // Lines split on LF and trimmed() drops the CR; e.g. "Content-Length: 12" matches
    // content-length and gives "12". Lines with no name before a colon are skipped.
    for (const QByteArray &line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

ScriptedHttpServer::ScriptedHttpServer()
{
    connect(&server, &QTcpServer::newConnection, this, &ScriptedHttpServer::accept);
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

bool ScriptedHttpServer::listen()
{
    return server.listen(QHostAddress::LocalHost, 0);
}

QUrl ScriptedHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void ScriptedHttpServer::script(const QByteArray &path, const ScriptedAnswer &answer)
{
    scripts.insert(path, answer);
}

void ScriptedHttpServer::scriptAll(const ScriptedAnswer &answer)
{
    fallback = answer;
}

int ScriptedHttpServer::requestsFor(const QByteArray &path) const
{
    return int(std::count_if(received.cbegin(), received.cend(),
                             [&](const ScriptedRequest &r) { return pathOf(r.target) == path; }));
}

void ScriptedHttpServer::accept()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        ++accepted;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Deletion is deferred because the socket is still emitting disconnected.
            pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedHttpServer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = pending[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        ScriptedRequest request;
        const QByteArray head = buffer.left(headEnd);
        const qsizetype lineEnd = head.indexOf("\r\n");
        const QList<QByteArray> requestLine =
            head.left(lineEnd < 0 ? head.size() : lineEnd).split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.headers = lineEnd < 0 ? QByteArray() : head.mid(lineEnd + 2);
        // A missing or unparsable Content-Length reads as 0, so the request ends at the blank
        // line.
        const qint64 length = request.header("Content-Length").toLongLong();
        // E.g. headEnd 40 and length 5 need 49 bytes; with fewer, the bytes stay buffered for the
        // next readyRead.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        received.append(request);
        answer(socket, request);
        // Once an answer has closed the socket, later pipelined requests still in the buffer are
        // left unread.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

void ScriptedHttpServer::answer(QTcpSocket *socket, const ScriptedRequest &request)
{
    const auto found = scripts.constFind(pathOf(request.target));
    // Order: the exact path's script, then the fallback, then an empty 404.
    const ScriptedAnswer answer = found != scripts.cend() ? *found
                                  : fallback              ? *fallback
                                                          : ScriptedAnswer::respond(404, {}, {});
    switch (answer.kind) {
    case ScriptedAnswer::Kind::DropAfterRequest:
        socket->disconnectFromHost();
        return;
    case ScriptedAnswer::Kind::Respond:
        socket->write(answer.head + "\r\n" + answer.body);
        // Only a Connection: close in the caller's headers ends the connection; otherwise it waits
        // for more requests.
        if (answer.head.contains("Connection: close"))
            socket->disconnectFromHost();
        return;
    case ScriptedAnswer::Kind::Dribble:
    case ScriptedAnswer::Kind::Endless:
        socket->write(answer.head + "\r\n");
        feed(socket, answer);
        return;
    }
}

void ScriptedHttpServer::feed(QTcpSocket *socket, const ScriptedAnswer &answer)
{
    if (answer.kind == ScriptedAnswer::Kind::Endless) {
        // Tops the socket up whenever it has sent what it held: the body never ends, but the
        // server's memory stays flat.
        const auto topUp = [socket, chunk = answer.body] {
            // bytesWritten calls this again as the socket drains, so writing continues until the
            // client leaves.
            if (socket->bytesToWrite() < 4 * endlessChunk)
                socket->write(chunk);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        topUp();
        return;
    }
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<qint64>(0);
    // sent is shared so the count survives between ticks. Each tick writes the next byte. The
    // timer, a child of the socket, stops after the last byte and dies with the socket.
    connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = answer.body] {
        if (*sent >= body.size()) {
            timer->stop();
            return;
        }
        socket->write(body.mid(*sent, 1));
        ++*sent;
    });
    timer->start(answer.intervalMs);
}
