/*
 * Finds a SOAP endpoint in WSDL bytes: parses them with the untrusted-XML checks, then walks from
 * definitions to service, port and address by local name, so any namespace prefix matches. Each
 * missing step throws a SoapTransportError that names it.
 */
#include "WsdlEndpoint.h"

#include "SoapErrors.h"
#include "UntrustedXml.h"

namespace {

// Returns the first element child with that local name and, when name is not null, that name
// attribute; a null name takes any, as for address. When no element matches, the result is a null
// node, which the callers test.
pugi::xml_node namedChild(const pugi::xml_node &parent, QStringView element, const QString &name)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && localName(c.name()) == element &&
            (name.isNull() || QString::fromUtf8(c.attribute("name").value()) == name))
            return c;
    }
    return {};
}

} // namespace

QUrl soapAddressFromWsdl(const QByteArray &wsdl, const QString &service, const QString &port)
{
    pugi::xml_document doc;
    if (const auto error = parseUntrustedXml(wsdl, doc))
        throw SoapTransportError(QStringLiteral("WSDL illisible : %1").arg(*error));
    const pugi::xml_node definitions = doc.document_element();
    if (localName(definitions.name()) != u"definitions")
        throw SoapTransportError(QStringLiteral("Le document reçu n'est pas un WSDL (élément "
                                                "racine « %1 »)")
                                     .arg(QString::fromUtf8(definitions.name())));
    const pugi::xml_node serviceNode = namedChild(definitions, u"service", service);
    if (!serviceNode)
        throw SoapTransportError(
            QStringLiteral("Le WSDL ne décrit pas de service « %1 »").arg(service));
    const pugi::xml_node portNode = namedChild(serviceNode, u"port", port);
    if (!portNode)
        throw SoapTransportError(
            QStringLiteral("Le service « %1 » du WSDL n'a pas de port « %2 »").arg(service, port));
    // Any address child matches, whatever its prefix; without one, attribute gives an empty
    // location, which has no scheme and is refused below.
    const pugi::xml_node address = namedChild(portNode, u"address", QString());
    const QUrl location(QString::fromUtf8(address.attribute("location").value()));
    if (!location.isValid() || location.scheme().isEmpty())
        throw SoapTransportError(QStringLiteral("Le port « %1 » du WSDL n'a pas d'adresse SOAP "
                                                "utilisable")
                                     .arg(port));
    return location;
}
