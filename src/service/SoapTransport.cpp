#include "SoapTransport.h"

#include "SoapTrace.h"
#include "UntrustedXml.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>

namespace {

std::chrono::milliseconds currentTimeout{60'000};

// A wait cursor while the caller is blocked, only when there is a GUI to show it.
class WaitCursor
{
public:
    WaitCursor() : active(qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    {
        if (active)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor()
    {
        if (active)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool active;
};

QString hostAndPort(const QUrl &url)
{
    return QStringLiteral("%1:%2")
        .arg(url.host())
        .arg(url.port(url.scheme() == u"https" ? 443 : 80));
}

} // namespace

void setSoapRequestHeaders(QNetworkRequest &request, const QByteArray &soapAction)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/xml; charset=ISO-8859-1"));
    request.setRawHeader("SOAPAction", soapAction);
}

SoapTransport::SoapTransport() = default;

void SoapTransport::setInactivityTimeout(std::chrono::milliseconds timeout)
{
    currentTimeout = timeout;
}

std::chrono::milliseconds SoapTransport::inactivityTimeout()
{
    return currentTimeout;
}

HttpExchange SoapTransport::post(const QUrl &url, const QByteArray &body,
                                 const QByteArray &soapAction)
{
    QNetworkRequest request(url);
    setSoapRequestHeaders(request, soapAction);
    traceRequest("POST", url, soapAction, body);
    return run(manager.post(request, body));
}

HttpExchange SoapTransport::get(const QUrl &url)
{
    traceRequest("GET", url, {}, {});
    return run(manager.get(QNetworkRequest(url)));
}

HttpExchange SoapTransport::run(QNetworkReply *reply)
{
    HttpExchange exchange;
    exchange.url = reply->url();
    WaitCursor waitCursor;
    QEventLoop loop;
    QTimer inactivity;
    inactivity.setSingleShot(true);
    inactivity.setInterval(currentTimeout);
    QStringList sslErrors;

    const auto activity = [&] {
        inactivity.start();
    };
    QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, activity);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        inactivity.start();
        if (received > XmlLimits::maxBodyBytes && !exchange.oversized) {
            exchange.oversized = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, activity);
    QObject::connect(reply, &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError> &e) {
        for (const QSslError &error : e)
            sslErrors << error.errorString();
    });
    QObject::connect(&inactivity, &QTimer::timeout, &loop, [&] {
        exchange.stalled = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    inactivity.start();
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    exchange.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    exchange.httpReason = QString::fromLatin1(
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    exchange.error = reply->error();
    exchange.errorText = reply->errorString();
    if (!sslErrors.isEmpty())
        exchange.errorText = sslErrors.join(QStringLiteral(" ; "));
    if (!exchange.oversized && !exchange.stalled)
        exchange.body = reply->readAll();
    reply->deleteLater();
    traceResponse(exchange.url, exchange.httpStatus, exchange.errorText, exchange.body);
    return exchange;
}

bool HttpExchange::isNetworkFailure() const
{
    // Qt reports HTTP 4xx/5xx as errors too; those are answers, not network failures.
    const bool contentError =
        error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError;
    const bool serverError =
        error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError;
    const bool httpAnswer = httpStatus != 0 && (contentError || serverError);
    return stalled || oversized || (error != QNetworkReply::NoError && !httpAnswer);
}

QString HttpExchange::describeFailure() const
{
    const QString where = hostAndPort(url);
    if (stalled)
        return QStringLiteral("Aucune réponse de l'hôte %1 depuis %2 s : échange abandonné (%3)")
            .arg(where)
            .arg(double(currentTimeout.count()) / 1000.0)
            .arg(url.toString());
    if (oversized)
        return QStringLiteral("Réponse de l'hôte %1 trop volumineuse (plus de %2 Mo) : échange "
                              "abandonné")
            .arg(where)
            .arg(XmlLimits::maxBodyBytes / (1024 * 1024));
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connexion refusée par l'hôte %1").arg(where);
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Hôte introuvable : %1").arg(url.host());
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Délai de connexion dépassé avec l'hôte %1").arg(where);
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Connexion fermée par l'hôte %1 avant la fin de la réponse")
            .arg(where);
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Échec de la connexion sécurisée (TLS) avec l'hôte %1 : %2")
            .arg(where, errorText);
    default:
        break;
    }
    if (isNetworkFailure())
        return QStringLiteral("Échec de l'échange avec l'hôte %1 : %2").arg(where, errorText);
    if (httpStatus != 0 && (httpStatus < 200 || httpStatus > 299))
        return QStringLiteral("Erreur HTTP %1 %2 de %3 : %4")
            .arg(httpStatus)
            .arg(httpReason, url.toString(), errorText);
    return {};
}
