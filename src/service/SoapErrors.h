#pragma once

#include "ModuleError.h"

// Base of every failure of a service call. message() is the text the module shows.
class SoapError : public ModuleError
{
public:
    using ModuleError::ModuleError;
};

// The service itself answered with a SOAP Fault; message() is its faultstring as decoded from
// the XML, nothing added.
class SoapFault : public SoapError
{
public:
    using SoapError::SoapError;
};

// Everything else: connection refused or dropped, TLS, HTTP status without a fault, unreadable,
// truncated, oversized or undecodable response, inactivity time-out or overall deadline.
class SoapTransportError : public SoapError
{
public:
    using SoapError::SoapError;
};
