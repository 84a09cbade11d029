#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A front before a plain HTTP backend on 127.0.0.1 that answers as many servers do: in HTTP/1.1
// without a "Connection" header, whatever the client asked for, and closing each connection a
// while after its answer without reading anything more (an idle time-out does the same). A
// client that sends a second request down such a connection loses it. It runs on the test's
// thread, served while the client under test waits in its own event loop, and counts the
// connections and what arrived on each.
// With Announce::KeepAlive it says "Connection: keep-alive" and "Keep-Alive: timeout=5" on each
// answer, and still closes the connection lingerMs later without reading more: a server that
// breaks its word, or one restarted under its clients.
class LingeringCloseFront : public QObject
{
    Q_OBJECT

public:
    enum class Announce { Nothing, KeepAlive };

    explicit LingeringCloseFront(int lingerMs = 300, Announce announce = Announce::Nothing);
    ~LingeringCloseFront() override;

    bool listen(quint16 backendPort);
    quint16 port() const { return server.serverPort(); }
    QUrl url(const QString &path) const; // http://127.0.0.1:<port><path>

    // From now on, a request whose first bytes arrive on a connection idle for idleMs or more
    // (since it was opened, or since its last answer) is not read: the connection is closed
    // under it, as a server's idle time-out does when its close crosses the request on the line,
    // or, with answer408, answered "408 Request Timeout" and closed.
    void refuseRequestsAfterIdle(int idleMs, bool answer408 = false);
    int requestsRefused() const { return refused; }

    int connections() const { return accepted; }
    // Connections on which bytes of a further request arrived after the first one's answer.
    int connectionsReused() const { return reused; }
    // The start of each such further request, as it arrived (left unread all the same).
    QList<QByteArray> furtherRequests() const { return further; }

private:
    struct Exchange;
    void accept();
    void readRequest(QTcpSocket *client);
    void relay(QTcpSocket *client, const QByteArray &request);
    void answer(QTcpSocket *client, const QByteArray &backendAnswer);

    QHash<QTcpSocket *, QByteArray> pending;
    QHash<QTcpSocket *, bool> answered;
    QHash<QTcpSocket *, qint64> idleSince; // ms on the front's clock
    QElapsedTimer clock;
    int idleLimitMs = -1;
    bool idleAnswer408 = false;
    int refused = 0;
    quint16 backend = 0;
    int lingerMs;
    Announce announce;
    int accepted = 0;
    int reused = 0;
    QList<QByteArray> further;
    QTcpServer server; // last: its connections go first, while what they report to still exists
};
