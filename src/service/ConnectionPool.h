#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace ConnectionLimits {
// A connection opened ahead of its request is used only this long after it was started: a server
// may close a connection that brings no request. A request that is safe to repeat and meets that
// close on the line is sent once more on a new connection (runBlocking).
constexpr std::chrono::milliseconds preOpenedYouth{5'000};
// A call that creates something is never sent twice, so it must not meet that close at all: it
// takes a connection opened ahead only while no server would yet call it idle.
constexpr std::chrono::milliseconds preOpenedYouthForCreation{1'000};
// A kept connection takes a request only while idle less than min(this, T/2), T being the
// keep-alive time its server announced: well before the server closes it, so that no request
// crosses the close on the line.
constexpr std::chrono::milliseconds maxKeptIdle{1'000};
// At most this many connections opened ahead to one origin wait at any time.
constexpr int maxPreOpenedPerOrigin = 2;
} // namespace ConnectionLimits

// A network manager lent for one request. Each holds at most one connection, so a request never
// goes down a connection it was not given: a new manager has none, a pre-opened one has one that
// carried nothing, a kept one the connection of the answer it was kept after.
struct Connection
{
    std::unique_ptr<QNetworkAccessManager> network;
    bool carriedRequests = false; // kept after an earlier answer
    bool waited = false;          // opened ahead or kept: its server may have closed it meanwhile
    // Why the certificate of a handshake started ahead was refused: Qt tells it to the opening,
    // not to a request that joined the handshake under way.
    std::shared_ptr<const QList<QSslError>> handshakeErrors;
};

// Which connections a request may take.
enum class ConnectionChoice {
    Unused,       // one that has carried no request: new, or opened ahead under a second ago
    KeptOrUnused, // also one opened ahead up to preOpenedYouth ago, or kept after an earlier
                  // answer that announced it, still fresh
    New,          // a new one, never one that waited
};

// The connections of the application's requests that wait for their next request: opened ahead
// while an earlier request was in flight, or kept after an answer that announced "Keep-Alive:
// timeout=T" without "close", for min(1 s, T/2) of idleness. Whatever ages beyond its limit is
// closed. One pool per application, on its main thread; it goes with the application.
class ConnectionPool : public QObject
{
    Q_OBJECT

public:
    static ConnectionPool &instance();

    Connection take(const QUrl &url, ConnectionChoice choice);
    // Starts opening a connection (TCP, and TLS for https) to url's origin for a later request.
    void preOpen(const QUrl &url);
    // The same, unless url's origin announced keep-alive on its last answer: a later request that
    // may take a kept connection will take that one.
    void preOpenUnlessKept(const QUrl &url);
    // Ends the loan. keepAlive is what the complete answer announced (0 when nothing, "close", or
    // no complete answer): the connection is then kept, otherwise closed.
    void giveBack(Connection connection, const QUrl &url, std::chrono::seconds keepAlive);
    // Closes every waiting connection.
    void closeAll();

private:
    explicit ConnectionPool(QObject *parent);

    struct Waiting
    {
        QString origin;
        Connection connection;
        std::chrono::steady_clock::time_point opened;
        std::chrono::steady_clock::time_point expiry;
    };

    void closeExpired();
    void scheduleExpiry();

    std::vector<Waiting> waiting;
    QHash<QString, bool> announcesKeepAlive; // by origin, from its last complete answer
    QTimer expiryTimer;
};

// Starts opening a connection (TCP, and TLS for https) to the host of address, for a request to
// address that follows within a few seconds (ConnectionLimits::preOpenedYouth); later, the request
// opens a connection of its own. Does nothing for an address that is not http(s). For the PDF:
// called once its address is known, while the fitter is asked whether to download it. (The
// service's proxy opens its own connections ahead: WSQuonNetPortType::openConnectionAhead.)
void preOpenConnection(const QString &address);

// Closes the connections waiting for a request, as a long pause would.
void closeWaitingConnections();
