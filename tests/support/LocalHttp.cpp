/*
 * Blocking HTTP calls for tests: localHttp runs one GET or POST through a private network manager
 * and its own event loop, then copies status, body, headers and any error into a LocalHttpReply.
 */
#include "LocalHttp.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTimer>

QByteArray LocalHttpReply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

LocalHttpReply localHttp(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                         int timeoutMs)
{
    Q_ASSERT_X(url.host() == u"127.0.0.1", "localHttp", "tests talk to 127.0.0.1 only");
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Manual redirects leave 3xx answers and their Location header to the test instead of
    // following them.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = nullptr;
    if (contentType.isEmpty()) {
        reply = manager.get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        reply = manager.post(request, body);
    }
    QEventLoop loop;
    // The reply is the timer's context, so deleting the reply drops the pending abort; abort()
    // still emits finished, which quits the loop.
    QTimer::singleShot(timeoutMs, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that finished before the connection would never signal, so the loop only runs while
    // it is pending.
    if (!reply->isFinished())
        loop.exec();
    LocalHttpReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    if (reply->error() != QNetworkReply::NoError)
        result.error = reply->errorString();
    delete reply;
    return result;
}

quint16 freeLocalPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
