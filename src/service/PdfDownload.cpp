#include "PdfDownload.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace {

QNetworkRequest pdfRequest(const QString &address)
{
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Cache-Control", "max-age=0, must-revalidate, private");
    request.setRawHeader("Connection", "keep-alive");
    request.setRawHeader("Content-Type", "text/xml; charset=utf-8");
    // Accept-Encoding is left to Qt: it asks for the encodings it can decode and decodes them,
    // so the file receives the PDF's own bytes. Set by hand, Qt would hand back the compressed
    // body.
    return request;
}

} // namespace

QByteArray downloadPdf(const QString &address, int inactivityTimeoutMs)
{
    QNetworkAccessManager network; // keeps the cookies of the redirects it follows
    QNetworkReply *reply = network.get(pdfRequest(address));

    QEventLoop loop;
    QTimer inactivity;
    inactivity.setSingleShot(true);
    inactivity.setInterval(inactivityTimeoutMs);
    bool timedOut = false;
    QObject::connect(&inactivity, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &inactivity,
                     qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    inactivity.start();
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    const std::unique_ptr<QNetworkReply> owned(reply);
    if (timedOut) {
        throw PdfDownloadError(QStringLiteral("Téléchargement du PDF interrompu : aucune réponse "
                                              "de %1 depuis %2 secondes.")
                                   .arg(address)
                                   .arg(inactivityTimeoutMs / 1000));
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw PdfDownloadError(
            QStringLiteral("Téléchargement du PDF impossible : %1").arg(reply->errorString()));
    }
    return reply->readAll();
}
