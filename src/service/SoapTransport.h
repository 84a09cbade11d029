#pragma once

#include "BlockingHttp.h"
#include "HttpTimeouts.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QUrl>

// Posts SOAP requests and fetches WSDL documents, each once, blocking the caller (see
// runBlocking) within the time-outs given, through the system's proxy, with certificates
// checked by Qt against the system trust store. What comes back is judged by the caller.
class SoapTransport
{
public:
    SoapTransport();

    void setTimeouts(const HttpTimeouts &timeouts) { limits = timeouts; }
    const HttpTimeouts &timeouts() const { return limits; }

    HttpOutcome post(const QUrl &url, const QByteArray &body, const QByteArray &soapAction);
    HttpOutcome get(const QUrl &url);

private:
    HttpOutcome run(HttpCall call);

    QNetworkAccessManager network;
    HttpTimeouts limits;
};

// The headers every SOAP request carries.
void setSoapRequestHeaders(QNetworkRequest &request, const QByteArray &soapAction);
