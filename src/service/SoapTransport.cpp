/*
 * Wraps each SOAP POST or GET into an HttpCall, traces the request and hands the call to run. run
 * applies the stored limits, calls runBlocking, traces the outcome and returns it without judging
 * it.
 */
#include "SoapTransport.h"

#include "SoapTrace.h"
#include "UntrustedXml.h"

void setSoapRequestHeaders(QNetworkRequest &request, const QByteArray &soapAction)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/xml; charset=ISO-8859-1"));
    request.setRawHeader("SOAPAction", soapAction);
}

HttpOutcome SoapTransport::post(const QUrl &url, const QByteArray &body,
                                const QByteArray &soapAction, bool repeatable, NextRequest next)
{
    HttpCall call;
    call.repeatable = repeatable;
    call.next = next;
    call.request = QNetworkRequest(url);
    setSoapRequestHeaders(call.request, soapAction);
    call.verb = "POST";
    call.body = body;
    traceRequest("POST", url, soapAction, body);
    return run(std::move(call));
}

HttpOutcome SoapTransport::get(const QUrl &url, NextRequest next)
{
    HttpCall call;
    // A GET only reads, so it is always marked repeatable; for a POST the caller decides.
    call.repeatable = true; // reads
    call.next = next;
    call.request = QNetworkRequest(url);
    traceRequest("GET", url, {}, {});
    return run(std::move(call));
}

HttpOutcome SoapTransport::run(HttpCall call)
{
    call.inactivity = limits.inactivity;
    // The soapCall limit bounds every call made here, and the body is capped at
    // XmlLimits::maxBodyBytes.
    call.deadline = limits.soapCall;
    call.maxBodyBytes = XmlLimits::maxBodyBytes;
    HttpOutcome outcome = runBlocking(call);
    // The platform's error text is traced only for a failed reply.
    traceResponse(outcome.url, outcome.httpStatus,
                  outcome.error == QNetworkReply::NoError ? QString() : outcome.platformText,
                  outcome.body);
    return outcome;
}
