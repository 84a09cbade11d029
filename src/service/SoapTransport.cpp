#include "SoapTransport.h"

#include "SoapTrace.h"
#include "SystemProxy.h"
#include "UntrustedXml.h"

void setSoapRequestHeaders(QNetworkRequest &request, const QByteArray &soapAction)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/xml; charset=ISO-8859-1"));
    request.setRawHeader("SOAPAction", soapAction);
    // Each call goes on a connection of its own (runBlocking), which the server may as well
    // close as soon as it has answered.
    request.setRawHeader("Connection", "close");
}

SoapTransport::SoapTransport()
{
    useSystemProxy(network);
}

HttpOutcome SoapTransport::post(const QUrl &url, const QByteArray &body,
                                const QByteArray &soapAction)
{
    HttpCall call;
    call.request = QNetworkRequest(url);
    setSoapRequestHeaders(call.request, soapAction);
    call.verb = "POST";
    call.body = body;
    traceRequest("POST", url, soapAction, body);
    return run(std::move(call));
}

HttpOutcome SoapTransport::get(const QUrl &url)
{
    HttpCall call;
    call.request = QNetworkRequest(url);
    traceRequest("GET", url, {}, {});
    return run(std::move(call));
}

HttpOutcome SoapTransport::run(HttpCall call)
{
    call.inactivity = limits.inactivity;
    call.deadline = limits.soapCall;
    call.maxBodyBytes = XmlLimits::maxBodyBytes;
    HttpOutcome outcome = runBlocking(network, call);
    traceResponse(outcome.url, outcome.httpStatus,
                  outcome.error == QNetworkReply::NoError ? QString() : outcome.platformText,
                  outcome.body);
    return outcome;
}
