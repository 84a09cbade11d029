#pragma once

#include <QString>
#include <stdexcept>

// Base of every failure of a service call. message() is the text the module shows.
class SoapError : public std::runtime_error
{
public:
    explicit SoapError(const QString &message)
        : std::runtime_error(message.toStdString()), text(message)
    {}
    const QString &message() const { return text; }

private:
    QString text;
};

// The service itself answered with a SOAP Fault; message() is its faultstring as decoded from
// the XML, nothing added.
class SoapFault : public SoapError
{
public:
    using SoapError::SoapError;
};

// Everything else: connection, TLS, HTTP status without a fault, unreadable or truncated
// response, inactivity time-out.
class SoapTransportError : public SoapError
{
public:
    using SoapError::SoapError;
};
