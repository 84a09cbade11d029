#pragma once

#include "BlockingHttp.h"
#include "HttpTimeouts.h"

#include <QByteArray>
#include <QUrl>

// Posts SOAP requests and fetches WSDL documents, each once, blocking the caller (see
// runBlocking) within the time-outs given, through the system's proxy, with certificates
// checked by Qt against the system trust store. What comes back is judged by the caller.
class SoapTransport
{
public:
    void setTimeouts(const HttpTimeouts &timeouts) { limits = timeouts; }
    const HttpTimeouts &timeouts() const { return limits; }

    // repeatable and next as HttpCall's.
    HttpOutcome post(const QUrl &url, const QByteArray &body, const QByteArray &soapAction,
                     bool repeatable, NextRequest next);
    HttpOutcome get(const QUrl &url, NextRequest next);

private:
    HttpOutcome run(HttpCall call);

    HttpTimeouts limits;
};

// The headers every SOAP request carries.
void setSoapRequestHeaders(QNetworkRequest &request, const QByteArray &soapAction);
