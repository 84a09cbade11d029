#pragma once

#include "ExchangeRecord.h"
#include "HttpTimeouts.h"
#include "WSQuonNetPortType.h"

#include <QObject>
#include <QString>
#include <memory>

// Service name and port named in the service's WSDL.
inline constexpr char16_t quonNetServiceName[] = u"WSQuonNet";
inline constexpr char16_t quonNetPortName[] = u"WSQuonNetPort";

// "<origin>/api/index.php?wsdl" and "<origin>/api/index.php", where the origin is the service's
// scheme and host fixed when the module is built.
QString defaultWsdlLocation(const QString &serviceOrigin);
QString defaultServiceAddress(const QString &serviceOrigin);

// Builds a proxy of the quote service.
//  useWsdl: true sets the WSDL location (address), service and port; false sets the URL.
//  address: used unchanged; only the exact empty text stands for the matching default, made
//           from serviceOrigin.
//  rio: an object to set up instead of a new one. It stays its owner's: the result does not
//       delete it, and must not outlive it. An HttpRio is set up; any object is then asked
//       for the interface.
// Every call without rio yields a new, independent proxy, deleted with the last reference.
// The result is empty when the object does not provide WSQuonNetPortType; nothing is checked
// or contacted here: a bad address fails at the first call. An HttpRio's calls keep to timeouts
// and are told to observer.
std::shared_ptr<WSQuonNetPortType> GetWSQuonNetPortType(bool useWsdl, const QString &address,
                                                        QObject *rio, const QString &serviceOrigin,
                                                        const HttpTimeouts &timeouts = {},
                                                        const ExchangeObserver &observer = {});
