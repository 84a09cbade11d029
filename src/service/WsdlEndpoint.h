#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The soap:address location of the named port of the named service in a WSDL 1.1 document.
// Throws SoapTransportError naming what is missing when the document does not say.
QUrl soapAddressFromWsdl(const QByteArray &wsdl, const QString &service, const QString &port);
