/*
 * Holds per origin the network managers that wait for a later request, in one vector whose order
 * is the order they were added. preOpen adds managers that have carried nothing, giveBack adds the
 * one kept after an answer, and take removes the one a request may use. Destroying a manager
 * closes its connection, so erasing an entry closes it. Every change ends in scheduleExpiry, which
 * arms the single-shot timer for the earliest expiry so that closeExpired runs then.
 */
#include "ConnectionPool.h"

#include "SystemProxy.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

QString originOf(const QUrl &url)
{
    const bool secure = url.scheme() == u"https";
    return url.scheme() + QStringLiteral("://") + url.host() + u':' +
           QString::number(url.port(secure ? 443 : 80));
}

std::unique_ptr<QNetworkAccessManager> newNetwork()
{
    auto network = std::make_unique<QNetworkAccessManager>();
    useSystemProxy(*network);
    return network;
}

Connection newConnection()
{
    Connection connection;
    connection.network = newNetwork();
    return connection;
}

} // namespace

ConnectionPool &ConnectionPool::instance()
{
    // A child of the application: its managers go before Qt's network machinery does.
    static QPointer<ConnectionPool> pool;
    if (!pool) {
        pool = new ConnectionPool(QCoreApplication::instance());
        // Its connections close while the application still exists: a TLS connection closed
        // once it has gone makes Qt's TLS backend print a warning on the way out.
        qAddPostRoutine([] { delete pool.data(); });
    }
    return *pool;
}

ConnectionPool::ConnectionPool(QObject *parent) : QObject(parent)
{
    expiryTimer.setSingleShot(true);
    connect(&expiryTimer, &QTimer::timeout, this, &ConnectionPool::closeExpired);
}

Connection ConnectionPool::take(const QUrl &url, ConnectionChoice choice)
{
    closeExpired();
    if (choice == ConnectionChoice::New)
        return newConnection();
    const QString origin = originOf(url);
    // An unused connection counts as young enough for a creating request only if it was opened
    // after this point, under a second ago.
    const auto youngest = Clock::now() - ConnectionLimits::preOpenedYouthForCreation;
    const auto taken = [&](bool kept) {
        return std::find_if(waiting.begin(), waiting.end(), [&](const Waiting &w) {
            if (w.origin != origin || w.connection.carriedRequests != kept)
                return false;
            // Kept entries are only looked for under KeptOrUnused and are always acceptable. An
            // unused one opened 3 s ago suits KeptOrUnused (its 5 s expiry bounds its age) but not
            // Unused, which needs one opened under a second ago.
            return kept || choice == ConnectionChoice::KeptOrUnused || w.opened > youngest;
        });
    };
    auto found = waiting.end();
    if (choice == ConnectionChoice::KeptOrUnused)
        found = taken(true);
    if (found == waiting.end())
        found = taken(false); // the oldest allowed, the first to be ready
    if (found == waiting.end())
        return newConnection();
    Connection connection = std::move(found->connection);
    // waited lets runBlocking treat a 408 on this connection as a request lost before it was read.
    connection.waited = true;
    waiting.erase(found);
    scheduleExpiry();
    return connection;
}

void ConnectionPool::preOpen(const QUrl &url)
{
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
        url.host().isEmpty())
        return;
    closeExpired();
    const QString origin = originOf(url);
    const auto preOpened = std::count_if(waiting.cbegin(), waiting.cend(), [&](const Waiting &w) {
        return w.origin == origin && !w.connection.carriedRequests;
    });
    // Only unused connections count toward the cap; a kept one to the same origin does not.
    if (preOpened >= ConnectionLimits::maxPreOpenedPerOrigin)
        return;
    auto network = newNetwork();
    // Shared, so the list the lambda fills stays readable through the Connection after the manager
    // moves into it.
    auto handshakeErrors = std::make_shared<QList<QSslError>>();
    connect(network.get(), &QNetworkAccessManager::sslErrors, network.get(),
            [handshakeErrors](QNetworkReply *, const QList<QSslError> &errors) {
                *handshakeErrors += errors;
            });
    if (url.scheme() == u"https") {
        // HTTP/1.1, as the requests ask for (runBlocking): Qt keeps connections of each protocol
        // apart, and a request would not find one opened for the other.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        network->connectToHostEncrypted(url.host(), quint16(url.port(443)), configuration);
    } else {
        network->connectToHost(url.host(), quint16(url.port(80)));
    }
    const auto now = Clock::now();
    // The entry is unused (carriedRequests false) and expires preOpenedYouth after it was opened.
    waiting.push_back({origin,
                       {std::move(network), false, false, std::move(handshakeErrors)},
                       now,
                       now + ConnectionLimits::preOpenedYouth});
    scheduleExpiry();
}

void ConnectionPool::preOpenUnlessKept(const QUrl &url)
{
    if (!announcesKeepAlive.value(originOf(url)))
        preOpen(url);
}

void ConnectionPool::giveBack(Connection connection, const QUrl &url,
                              std::chrono::seconds keepAlive)
{
    const QString origin = originOf(url);
    // Recorded even when the connection is closed, so a failed exchange (given 0) stops
    // preOpenUnlessKept from relying on a kept connection.
    announcesKeepAlive.insert(origin, keepAlive.count() > 0);
    if (keepAlive.count() <= 0)
        return; // closed with its manager
    // At most one kept connection per origin: the older one is dropped and its manager closes it.
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [&](const Waiting &w) {
                                     return w.origin == origin && w.connection.carriedRequests;
                                 }),
                  waiting.end());
    // With "timeout=5" the idle limit is min(1000 ms, 2500 ms) = 1000 ms; with "timeout=1" it is
    // 500 ms.
    const auto idle =
        std::min<std::chrono::milliseconds>(ConnectionLimits::maxKeptIdle, keepAlive / 2);
    connection.carriedRequests = true;
    const auto now = Clock::now();
    waiting.push_back({origin, std::move(connection), now, now + idle});
    scheduleExpiry();
}

void ConnectionPool::closeAll()
{
    waiting.clear();
    expiryTimer.stop();
}

void ConnectionPool::closeExpired()
{
    const auto now = Clock::now();
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [now](const Waiting &w) { return w.expiry <= now; }),
                  waiting.end());
    scheduleExpiry();
}

void ConnectionPool::scheduleExpiry()
{
    if (waiting.empty()) {
        expiryTimer.stop();
        return;
    }
    const auto next =
        std::min_element(waiting.cbegin(), waiting.cend(), [](const Waiting &a, const Waiting &b) {
            return a.expiry < b.expiry;
        })->expiry;
    // An expiry already past gives a negative wait; it is raised to 1 ms so the timer still fires
    // at once.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
    expiryTimer.start(std::max(wait, std::chrono::milliseconds(1)));
}

void preOpenConnection(const QString &address)
{
    ConnectionPool::instance().preOpen(QUrl(address));
}

void closeWaitingConnections()
{
    ConnectionPool::instance().closeAll();
}
