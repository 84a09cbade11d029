/*
 * Implements the front as a per-connection state machine keyed by client socket. accept records
 * each connection and its start time. readRequest buffers bytes until one whole request (head plus
 * Content-Length body) is in, then relay sends it over a fresh backend connection and gathers the
 * reply until the backend closes. answer reframes that reply for the client and aborts the
 * connection after lingerMs. Only the first request on a connection is read; anything after it is
 * counted and kept, never answered. Each connection's three hash entries are dropped when it
 * disconnects.
 */
#include "LingeringCloseFront.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {

// Matches only when the text before the first colon, trimmed, equals field ignoring case; a line
// with no colon or a leading colon never matches.
bool namesField(const QByteArray &line, const QByteArray &field)
{
    const qsizetype colon = line.indexOf(':');
    return colon > 0 && line.left(colon).trimmed().compare(field, Qt::CaseInsensitive) == 0;
}

bool hasField(const QByteArray &fields, const QByteArray &field)
{
    const QList<QByteArray> lines = fields.split('\n');
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const QByteArray &line) { return namesField(line, field); });
}

// The header lines, CR LF each, without those of the field.
QByteArray withoutField(const QByteArray &fields, const QByteArray &field)
{
    QByteArray kept;
    // Splitting on LF and chopping a trailing CR accepts both CR LF and bare LF lines; empty
    // lines, such as the last one a split leaves, are dropped.
    for (QByteArray line : fields.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty() && !namesField(line, field))
            kept += line + "\r\n";
    }
    return kept;
}

} // namespace

LingeringCloseFront::LingeringCloseFront(int lingerMs, Announce announce)
    : lingerMs(lingerMs), announce(announce)
{
    clock.start();
    connect(&server, &QTcpServer::newConnection, this, &LingeringCloseFront::accept);
}

void LingeringCloseFront::refuseRequestsAfterIdle(int idleMs, bool answer408)
{
    idleLimitMs = idleMs;
    idleAnswer408 = answer408;
}

LingeringCloseFront::~LingeringCloseFront() = default;

bool LingeringCloseFront::listen(quint16 backendPort)
{
    backend = backendPort;
    return server.listen(QHostAddress::LocalHost, 0);
}

QUrl LingeringCloseFront::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LingeringCloseFront::accept()
{
    // One newConnection signal may cover several connections, so all pending ones are taken.
    while (QTcpSocket *client = server.nextPendingConnection()) {
        ++accepted;
        idleSince.insert(client, clock.elapsed());
        connect(client, &QTcpSocket::readyRead, this, [this, client] { readRequest(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            pending.remove(client);
            answered.remove(client);
            idleSince.remove(client);
            client->deleteLater();
        });
    }
}

void LingeringCloseFront::readRequest(QTcpSocket *client)
{
    // Once a request has been taken from a connection, nothing more is read from it; only the
    // first later arrival is counted, and peek leaves those bytes in the socket.
    if (answered.contains(client)) {
        // A further request on this connection: left unread, as the server it plays would.
        if (!answered[client] && client->bytesAvailable() > 0) {
            answered[client] = true;
            ++reused;
            further << client->peek(4096);
        }
        return;
    }
    QByteArray &buffer = pending[client];
    // The idle check runs only before any byte of the first request is buffered, measured from
    // accept; with idleMs 200, first bytes arriving 250 ms after opening are refused.
    if (buffer.isEmpty() && idleLimitMs >= 0 &&
        clock.elapsed() - idleSince.value(client) >= idleLimitMs) {
        ++refused;
        // This also cuts the disconnect cleanup, so the pending entry is removed here by hand.
        client->disconnect(this); // nothing more is read from it
        pending.remove(client);
        if (idleAnswer408) {
            client->readAll();
            client->write("HTTP/1.1 408 Request Timeout\r\nConnection: close\r\n"
                          "Content-Length: 0\r\n\r\n");
            client->disconnectFromHost();
        } else {
            client->abort();
        }
        return;
    }
    buffer += client->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    // With no Content-Length the body is empty; if the field repeats, the last one wins.
    qint64 length = 0;
    for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
        if (namesField(line, "Content-Length"))
            length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    // A head ending at offset 100 with Content-Length 10 needs 114 buffered bytes: 100, then 4 for
    // the blank line, then 10.
    if (buffer.size() < headEnd + 4 + length)
        return;
    const QByteArray request = buffer.left(headEnd + 4 + length);
    buffer.remove(0, request.size());
    answered.insert(client, false);
    // Bytes beyond the first request that came in the same read count as a further request.
    if (!buffer.isEmpty()) {
        answered[client] = true;
        ++reused;
        further << buffer;
    }
    relay(client, request);
}

// The backend (php -S) answers one request per connection and closes it: its answer is whole
// once it has closed.
void LingeringCloseFront::relay(QTcpSocket *client, const QByteArray &request)
{
    // Parented to the client, so it is destroyed with the client socket.
    auto *toBackend = new QTcpSocket(client);
    auto *received = new QByteArray;
    connect(toBackend, &QTcpSocket::connected, toBackend, [toBackend, request] {
        const qsizetype lineEnd = request.indexOf("\r\n");
        const qsizetype headEnd = request.indexOf("\r\n\r\n");
        // Request line and body pass unchanged; the client's Connection fields are replaced by
        // "close", so the backend's disconnect marks the end of its answer.
        toBackend->write(
            request.left(lineEnd + 2) +
            withoutField(request.mid(lineEnd + 2, headEnd - lineEnd - 2), "Connection") +
            "Connection: close\r\n\r\n" + request.mid(headEnd + 4));
    });
    connect(toBackend, &QTcpSocket::readyRead, toBackend,
            [toBackend, received] { *received += toBackend->readAll(); });
    // With the client as context, the answer is dropped if the client socket is already gone.
    connect(toBackend, &QTcpSocket::disconnected, client, [this, client, toBackend, received] {
        *received += toBackend->readAll();
        answer(client, *received);
        delete received;
        toBackend->deleteLater();
    });
    toBackend->connectToHost(QHostAddress::LocalHost, backend);
}

void LingeringCloseFront::answer(QTcpSocket *client, const QByteArray &backendAnswer)
{
    const qsizetype headEnd = backendAnswer.indexOf("\r\n\r\n");
    // A reply without a complete head, such as a backend closing at once, reaches the client as an
    // abrupt close.
    if (headEnd < 0) {
        client->abort();
        return;
    }
    const qsizetype statusEnd = backendAnswer.indexOf("\r\n");
    QByteArray status = backendAnswer.left(statusEnd);
    // Replaces the token before the first space, so "HTTP/1.0 200 OK" becomes "HTTP/1.1 200 OK".
    status.replace(0, status.indexOf(' '), "HTTP/1.1");
    QByteArray fields =
        withoutField(backendAnswer.mid(statusEnd + 2, headEnd - statusEnd - 2), "Connection");
    const QByteArray body = backendAnswer.mid(headEnd + 4);
    // The client connection stays open after the answer, so the body's end must be given by a
    // length unless the backend already framed it.
    if (!hasField(fields, "Content-Length") && !hasField(fields, "Transfer-Encoding"))
        fields += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (announce == Announce::KeepAlive)
        fields += "Connection: keep-alive\r\nKeep-Alive: timeout=5\r\n";
    client->write(status + "\r\n" + fields + "\r\n" + body);
    // Whatever arrives from now on stays unread; the close comes unannounced.
    QTimer::singleShot(lingerMs, client, [client] { client->abort(); });
}
