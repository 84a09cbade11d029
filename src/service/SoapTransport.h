#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <chrono>

// What came back from one HTTP exchange. Nothing here is judged: the caller decides whether it
// is a result, a fault or a failure.
struct HttpExchange
{
    QUrl url;
    QByteArray body;
    int httpStatus = 0; // 0 when no HTTP answer arrived
    QString httpReason; // e.g. "Internal Server Error"
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;      // Qt's text for error, or ours for a time-out or oversized body
    bool stalled = false;   // aborted by the inactivity time-out
    bool oversized = false; // aborted because the body exceeded XmlLimits::maxBodyBytes

    bool isNetworkFailure() const;
    // French description of a failure that carried no usable SOAP answer.
    QString describeFailure() const;
};

// Posts SOAP requests and fetches WSDL documents, blocking the caller in a local event loop
// that excludes user input (the window keeps painting, clicks wait), with a wait cursor when
// a GUI exists. Certificates are checked by Qt against the system trust store.
class SoapTransport
{
public:
    SoapTransport();

    HttpExchange post(const QUrl &url, const QByteArray &body, const QByteArray &soapAction);
    HttpExchange get(const QUrl &url);

    // No byte in either direction for this long aborts the exchange. 60 s by default; tests
    // shorten it.
    static void setInactivityTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds inactivityTimeout();

private:
    HttpExchange run(QNetworkReply *reply);

    QNetworkAccessManager manager;
};

// The headers every SOAP request carries.
void setSoapRequestHeaders(QNetworkRequest &request, const QByteArray &soapAction);
