#pragma once

#include "SoapValue.h"

#include <QByteArray>

// What a response body says: a result, a fault of the service, or nothing readable.
struct SoapReadResult
{
    enum class Kind { Result, Fault, Unreadable };
    Kind kind = Kind::Unreadable;
    SoapValue response; // Result: the operation's response element (its children are the parts)
    QString text;       // Fault: the faultstring as decoded; Unreadable: what is wrong, in French
};

// Reads a SOAP 1.1 response body. Accepts any declared encoding Qt can decode (UTF-8,
// ISO-8859-1, UTF-16), any prefixes, SOAP-encoded arrays with any item name, items given by
// href="#id" to multiRef elements anywhere in the envelope, and xsi:nil. Refuses a DOCTYPE,
// deeper nesting than XmlLimits::maxDepth, oversized bodies, references that lead nowhere or in
// a circle, and references that multiply the response's size.
// The body is taken over and kept with the values read from it: hand it over with std::move.
SoapReadResult readSoapResponse(QByteArray body);
