#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <optional>

class QTcpSocket;

// How the scripted server answers a request.
struct ScriptedAnswer
{
    enum class Kind {
        Respond,          // head and body at once
        DropAfterRequest, // reads the whole request, then closes without a byte of answer
        Dribble,          // head, then the body one byte per interval
        Endless,          // head without a length, then body chunks until the client leaves
    };
    Kind kind = Kind::Respond;
    QByteArray head; // status line and header lines, CR LF each, without the blank line
    QByteArray body; // Respond: the body; Dribble and Endless: the bytes repeated
    int intervalMs = 0;

    // A complete answer; Content-Length is added from body.
    static ScriptedAnswer respond(int status, const QByteArray &headers, const QByteArray &body);
    static ScriptedAnswer redirect(int status, const QByteArray &location,
                                   const QByteArray &extraHeaders = {});
    static ScriptedAnswer dropAfterRequest();
    // Announces announcedLength bytes and sends one byte of fill every intervalMs.
    static ScriptedAnswer dribble(const QByteArray &headers, qint64 announcedLength,
                                  int intervalMs);
    static ScriptedAnswer endless(const QByteArray &headers);
};

// One request as it arrived: the request line, the header lines and the body.
struct ScriptedRequest
{
    QByteArray method;
    QByteArray target; // as sent: a path, an absolute address (through a proxy) or host:port
    QByteArray headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

// A small HTTP/1.1 server on 127.0.0.1 for the hostile cases the substitute service cannot play:
// a connection dropped once the request is read, a body that dribbles or never ends, redirects to
// anywhere. It runs on the test's thread: it serves while the client under test waits in its own
// event loop. Requests to a path without a script get 404.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT

public:
    ScriptedHttpServer();
    ~ScriptedHttpServer() override;

    bool listen();
    quint16 port() const { return server.serverPort(); }
    QUrl url(const QString &path) const; // http://127.0.0.1:<port><path>

    // Answers every request whose target's path is path (query aside) this way, from now on.
    void script(const QByteArray &path, const ScriptedAnswer &answer);
    // Answers every request, whatever its target.
    void scriptAll(const ScriptedAnswer &answer);

    const QList<ScriptedRequest> &requests() const { return received; }
    int requestsFor(const QByteArray &path) const;
    // Connections accepted so far; a connection serves requests as long as the client sends them.
    int connections() const { return accepted; }

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const ScriptedRequest &request);
    void feed(QTcpSocket *socket, const ScriptedAnswer &answer);

    QHash<QByteArray, ScriptedAnswer> scripts;
    std::optional<ScriptedAnswer> fallback;
    QHash<QTcpSocket *, QByteArray> pending;
    QList<ScriptedRequest> received;
    int accepted = 0;
    QTcpServer server; // last: its connections go first, while what they report to still exists
};
