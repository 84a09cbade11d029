/*
 * Writes each request and response to stderr when the environment variable enables it; the
 * variable is read again on every call.
 */
#include "SoapTrace.h"

#include <cstdio>

bool soapTraceEnabled()
{
    const QByteArray value = qgetenv("TAVREL_SOAP_TRACE");
    // Any other value switches tracing on, for example "1" or "yes".
    return !value.isEmpty() && value != "0";
}

void traceRequest(const char *method, const QUrl &url, const QByteArray &soapAction,
                  const QByteArray &body)
{
    if (!soapTraceEnabled())
        return;
    QByteArray out = "--> " + QByteArray(method) + ' ' + url.toEncoded() + '\n';
    if (!soapAction.isEmpty())
        out += "SOAPAction: " + soapAction + '\n';
    out += body + "\n";
    // One write followed by a flush, so the lines of an exchange appear together and at once.
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}

void traceResponse(const QUrl &url, int httpStatus, const QString &error, const QByteArray &body)
{
    if (!soapTraceEnabled())
        return;
    QByteArray out = "<-- " + url.toEncoded() + " HTTP " + QByteArray::number(httpStatus);
    if (!error.isEmpty())
        out += " (" + error.toUtf8() + ')';
    out += '\n' + body + "\n";
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}
