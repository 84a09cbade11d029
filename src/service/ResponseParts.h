#pragma once

#include "SoapRequestWriter.h"
#include "SoapValue.h"
#include "WSQuonNetPortType.h"

#include <QList>
#include <QString>

// What an operation takes from its response element (see readSoapResponse), given the arguments
// the call sent. Failures are thrown as SoapTransportError.

// The text an operation returns; the empty text when the response has no result.
QString textResult(const SoapValue &response, const QList<SoapArgument> &arguments);

// The quote GetDevisDetail returns, its lines read straight from the response.
devis quoteResult(const SoapValue &response, const QString &operation,
                  const QList<SoapArgument> &arguments);

// An in-out value: the one the response carries replaces the caller's; an absent one leaves it.
void readBack(const SoapValue &response, QLatin1StringView name, QString &value);
