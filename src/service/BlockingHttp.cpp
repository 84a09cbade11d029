#include "BlockingHttp.h"

#include "ConnectionPool.h"
#include "HttpFailureText.h"
#include "WaitControl.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QTimer>

#include <cstring>
#include <memory>

namespace {

// Qt keeps at most this much of the answer waiting for us; the rest waits in the socket. A
// PDF streamed to disk therefore never sits whole in memory.
constexpr qint64 readBufferBytes = 1024 * 1024;

// A request body that gives each of its bytes once (see runBlocking): it can be neither rewound
// nor moved back over what it has handed out. Random access, so that Qt reads it as it is
// instead of copying it into a buffer of its own, which it could rewind.
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(const QByteArray &bytes) : bytes(bytes)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes.size(); }
    bool reset() override { return false; }
    bool seek(qint64 position) override
    {
        return position >= handedOut && QIODevice::seek(position);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 from = pos();
        const qint64 count = qMin(maxSize, bytes.size() - from);
        if (count <= 0 || from < handedOut)
            return 0;
        std::memcpy(data, bytes.constData() + from, size_t(count));
        handedOut = from + count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray bytes;
    qint64 handedOut = 0;
};

// Qt reports an HTTP error status as an error too; those are answers, not failures.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// Qt's safety check against a body that inflates out of all proportion (a "zip bomb") and a
// corrupt compressed body both end as UnknownContentError. A real status error never maps to it
// below 400, and Qt's own text names the decompression otherwise.
bool isDecompressionFailure(const QNetworkReply &reply, int httpStatus)
{
    return reply.error() == QNetworkReply::UnknownContentError &&
           (httpStatus < 400 || reply.errorString().startsWith(u"Decompression failed"));
}

// Sends the call's request; the reply is the caller's.
QNetworkReply *send(QNetworkAccessManager &network, const HttpCall &call)
{
    QNetworkRequest request = call.request;
    // HTTP/1.1 only: the protocol whose resending OneShotBody stops (see runBlocking in the
    // header); the module's servers speak it. Over plain HTTP the attribute that says so is
    // left alone (no HTTP/2 is negotiated there without the cleartext one): set, it would keep
    // the request off the connection QNetworkAccessManager::connectToHost opened ahead.
    if (request.url().scheme() == u"https") {
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    } else {
        request.setAttribute(QNetworkRequest::Http2CleartextAllowedAttribute, false);
    }
    // Redirects come back to the caller, who checks where they lead before going there.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    auto *body = new OneShotBody(call.body);
    QNetworkReply *reply = call.verb == "POST"
                               ? network.post(request, body)
                               : network.sendCustomRequest(request, call.verb, body);
    body->setParent(reply);
    // Qt 6.4 hands a read buffer size to its HTTP thread only once the request has started (a
    // size set before is kept by the reply but not obeyed): set it from the event loop, after
    // the start Qt has queued.
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(readBufferBytes); }, Qt::QueuedConnection);
    return reply;
}

// Waits for one reply in a local event loop that takes no user input, with its two time
// limits and its size cap, and hands the body to the call's sink (or keeps it) as it comes.
class ReplyWatch
{
public:
    ReplyWatch(QNetworkReply &reply, const HttpCall &call, HttpOutcome &outcome)
        : reply(reply), call(call), outcome(outcome)
    {
        inactivity.setSingleShot(true);
        deadline.setSingleShot(true);
    }

    void wait()
    {
        connectReply();
        QObject::connect(&inactivity, &QTimer::timeout, &loop,
                         [this] { stop(HttpFailure::Stalled, call.inactivity); });
        QObject::connect(&deadline, &QTimer::timeout, &loop,
                         [this] { stop(HttpFailure::DeadlineExceeded, call.deadline); });
        QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        WaitControl &control = WaitControl::instance();
        QObject::connect(&control, &WaitControl::cancelRequested, &loop,
                         [this] { stop(HttpFailure::Cancelled); });
        inactivity.start(call.inactivity);
        deadline.start(call.deadline);
        if (control.isCancelled())
            stop(HttpFailure::Cancelled);
        if (!reply.isFinished())
            loop.exec(control.takesInput() ? QEventLoop::AllEvents
                                           : QEventLoop::ExcludeUserInputEvents);
        if (!outcome.failed()) // an aborted reply is closed
            take(reply.readAll());
    }

private:
    void connectReply()
    {
        QObject::connect(&reply, &QNetworkReply::uploadProgress, &loop, [this] { moved(); });
        QObject::connect(&reply, &QNetworkReply::metaDataChanged, &loop, [this] {
            moved();
            // A body announced beyond the cap is refused before its first byte. (Qt drops the
            // length of a compressed body: that one is counted as it is decoded.)
            bool known = false;
            const qint64 announced =
                reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && call.maxBodyBytes >= 0 && announced > call.maxBodyBytes)
                stop(HttpFailure::TooLarge);
            // A 408's body says only that the server stopped waiting: it is not the content the
            // sink takes, and the request may be sent again (runBlocking).
            bodyToSink = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 408;
        });
        QObject::connect(&reply, &QNetworkReply::readyRead, &loop, [this] {
            moved();
            take(reply.readAll());
        });
        QObject::connect(&reply, &QNetworkReply::errorOccurred, &loop, [this] {
            // After a body it cannot decompress, Qt 6.4 goes on receiving it to its end,
            // however long, and cancelling it then with abort() makes Qt report a second error.
            // Leave at once instead: destroying the reply cancels it.
            const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (outcome.failure == HttpFailure::None && isDecompressionFailure(reply, status)) {
                outcome.failure = HttpFailure::Undecodable;
                loop.quit();
            }
        });
        QObject::connect(&reply, &QNetworkReply::sslErrors, &loop,
                         [this](const QList<QSslError> &errors) { outcome.sslErrors += errors; });
    }

    void moved() { inactivity.start(call.inactivity); }

    void stop(HttpFailure why, std::chrono::milliseconds limit = {})
    {
        if (outcome.failure != HttpFailure::None)
            return;
        outcome.failure = why;
        outcome.expiredAfter = limit;
        reply.abort();
    }

    void take(const QByteArray &piece)
    {
        if (piece.isEmpty() || outcome.failed())
            return;
        outcome.bodyBytes += piece.size();
        if (call.maxBodyBytes >= 0 && outcome.bodyBytes > call.maxBodyBytes)
            return stop(HttpFailure::TooLarge);
        if (!call.sink || !bodyToSink)
            outcome.body += piece;
        else if (!call.sink(piece))
            stop(HttpFailure::SinkRefused);
    }

    QNetworkReply &reply;
    const HttpCall &call;
    HttpOutcome &outcome;
    bool bodyToSink = true;
    QEventLoop loop;
    QTimer inactivity;
    QTimer deadline;
};

// How long the server says it keeps the connection after this answer; 0 when it says nothing,
// or says it closes.
std::chrono::seconds announcedKeepAlive(const QNetworkReply &reply)
{
    if (reply.rawHeader("Connection").toLower().contains("close"))
        return {};
    for (const QByteArray &parameter : reply.rawHeader("Keep-Alive").split(',')) {
        const QByteArray trimmed = parameter.trimmed().toLower();
        if (trimmed.startsWith("timeout="))
            return std::chrono::seconds(std::max(0, trimmed.mid(8).trimmed().toInt()));
    }
    return {};
}

// What the finished reply says; an error status is an answer, not a failure.
void recordAnswer(const QNetworkReply &reply, HttpOutcome &outcome)
{
    outcome.httpStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.httpReason = QString::fromLatin1(
        reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    outcome.location = reply.rawHeader("Location");
    outcome.error = reply.error();
    outcome.platformText = reply.errorString();
    outcome.keepAlive = announcedKeepAlive(reply);
    if (outcome.failed() || outcome.error == QNetworkReply::NoError)
        return;
    if (isDecompressionFailure(reply, outcome.httpStatus))
        outcome.failure = HttpFailure::Undecodable;
    else if (outcome.httpStatus == 0 || !isStatusError(outcome.error))
        outcome.failure = HttpFailure::Network;
}

} // namespace

bool HttpOutcome::isRedirect() const
{
    const bool redirectStatus = httpStatus == 301 || httpStatus == 302 || httpStatus == 303 ||
                                httpStatus == 307 || httpStatus == 308;
    return redirectStatus && !location.isEmpty();
}

namespace {

// The outcome of call before anything of it has happened.
HttpOutcome outcomeOf(const HttpCall &call)
{
    HttpOutcome outcome;
    outcome.url = call.request.url();
    outcome.maxBodyBytes = call.maxBodyBytes;
    return outcome;
}

HttpOutcome exchangeOn(QNetworkAccessManager &network, const HttpCall &call,
                       QNetworkCookieJar *cookies)
{
    if (cookies) {
        network.setCookieJar(cookies);
        cookies->setParent(nullptr); // the caller's, shared along a chain of requests
    }
    HttpOutcome outcome = outcomeOf(call);
    QElapsedTimer timer;
    timer.start();
    {
        const std::unique_ptr<QNetworkReply> reply(send(network, call));
        ReplyWatch(*reply, call, outcome).wait();
        recordAnswer(*reply, outcome);
    }
    outcome.duration = std::chrono::milliseconds(timer.elapsed());
    if (cookies)
        network.setCookieJar(new QNetworkCookieJar); // the manager may outlive the caller's jar
    return outcome;
}

// Opens the connection of the request that follows call while call is in flight. A request that
// may take a kept connection needs none where the server keeps them.
void openNext(ConnectionPool &pool, const HttpCall &call)
{
    if (call.next == NextRequest::Any)
        pool.preOpen(call.request.url());
    else if (call.next == NextRequest::Repeatable)
        pool.preOpenUnlessKept(call.request.url());
}

// The request was lost on its way: nothing of an answer arrived, and the connection was refused,
// reset or closed under it (Qt's own resend refused included). A request that waited on a
// connection opened ahead or kept may also be turned away with 408 by a server that closes such
// connections: it did not read it either.
bool lostBeforeAnswer(const HttpOutcome &outcome, const Connection &connection)
{
    if (!outcome.failed())
        return connection.waited && outcome.httpStatus == 408;
    if (outcome.failure != HttpFailure::Network || outcome.httpStatus != 0 ||
        outcome.bodyBytes != 0)
        return false;
    switch (outcome.error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError:
        return true;
    default:
        return false;
    }
}

HttpOutcome cancelledBeforeSending(const HttpCall &call)
{
    HttpOutcome outcome = outcomeOf(call);
    outcome.failure = HttpFailure::Cancelled;
    return outcome;
}

} // namespace

bool HttpOutcome::mayPass() const
{
    switch (failure) {
    case HttpFailure::None:
        return httpStatus == 502 || httpStatus == 503 || httpStatus == 504;
    case HttpFailure::Stalled:
    case HttpFailure::DeadlineExceeded:
    case HttpFailure::Cancelled:
        return true;
    case HttpFailure::TooLarge:
    case HttpFailure::SinkRefused:
    case HttpFailure::Undecodable:
        return false;
    case HttpFailure::Network:
        break;
    }
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default: // TLS and certificates, proxy settings, protocol errors: the same again
        return false;
    }
}

HttpOutcome runBlocking(const HttpCall &call, QNetworkCookieJar *cookies)
{
    if (WaitControl::instance().isCancelled())
        return cancelledBeforeSending(call); // the fitter ended the step: nothing more goes out
    ConnectionPool &pool = ConnectionPool::instance();
    const QUrl url = call.request.url();
    Connection connection =
        pool.take(url, call.repeatable ? ConnectionChoice::KeptOrUnused : ConnectionChoice::Unused);
    openNext(pool, call);
    HttpOutcome outcome = exchangeOn(*connection.network, call, cookies);
    if (outcome.error == QNetworkReply::SslHandshakeFailedError && outcome.sslErrors.isEmpty() &&
        connection.handshakeErrors)
        outcome.sslErrors = *connection.handshakeErrors; // it joined a handshake started ahead
    const auto left = call.deadline - outcome.duration;
    if (call.repeatable && lostBeforeAnswer(outcome, connection) &&
        left > std::chrono::milliseconds(0)) {
        // Sent once more, on a connection that cannot have been closed while it waited.
        HttpCall again = call;
        again.next = NextRequest::None;
        again.deadline = left;
        connection = pool.take(url, ConnectionChoice::New);
        const auto firstTry = outcome.duration;
        const QString lost =
            outcome.failed() ? describeHttpFailure(outcome) : describeHttpStatus(outcome);
        outcome = exchangeOn(*connection.network, again, cookies);
        outcome.duration += firstTry;
        outcome.lostFirstSending = lost;
    }
    pool.giveBack(std::move(connection), url,
                  outcome.failed() ? std::chrono::seconds(0) : outcome.keepAlive);
    return outcome;
}
