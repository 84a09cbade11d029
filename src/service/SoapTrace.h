#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// With TAVREL_SOAP_TRACE set to anything but "" or "0", every exchange with the service is
// written to stderr as it crossed the wire: for diagnosing a service that answers oddly.
bool soapTraceEnabled();
void traceRequest(const char *method, const QUrl &url, const QByteArray &soapAction,
                  const QByteArray &body);
void traceResponse(const QUrl &url, int httpStatus, const QString &error, const QByteArray &body);
