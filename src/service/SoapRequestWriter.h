#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One argument of a call, in the order the operation declares it. Every value goes on the wire
// as xsd:string.
struct SoapArgument
{
    QString name;
    QString value;
};

// Turns one call of the quote service into the bytes of a SOAP 1.1 RPC/encoded request in the
// namespace "urn:WSQuonnet". The service declares ISO-8859-1, so the request is written in it;
// a character outside ISO-8859-1 goes as a character reference so that nothing is lost.
// Does no I/O. Throws SoapTransportError for a value XML 1.0 cannot carry at all (control
// characters, unpaired surrogates): sending it would only earn a parse fault from the server.
QByteArray writeSoapRequest(const QString &operation, const QList<SoapArgument> &arguments);

// The SOAPAction header value for an operation, quoted as SOAP 1.1 writes it.
QByteArray soapActionFor(const QString &operation);
