#include "SoapResponseReader.h"

#include "SoapDocument.h"
#include "UntrustedXml.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Walks the values the response element expands to through its href references, as a reader of
// every part would, without building them. Each reference must lead to an element, not around in
// a circle, and the expansion must stay within bounds of the bytes received: one big text
// referenced thousands of times would otherwise take gigabytes once read.
class ReferenceCheck
{
public:
    ReferenceCheck(const SoapDocument &document, qsizetype elementCount)
        : document(document), visitsLeft(4 * elementCount + 1000),
          textLimit(std::min(XmlLimits::maxTextPerBodyByte * document.bytes.size(),
                             XmlLimits::maxTextBytes))
    {}

    // What is wrong, or nothing.
    std::optional<QString> check(const pugi::xml_node &element, int depth)
    {
        if (depth > XmlLimits::maxDepth)
            return QStringLiteral("références href imbriquées sur plus de %1 niveaux")
                .arg(XmlLimits::maxDepth);
        // Shared references may repeat a subtree; a fan of references to references must not.
        if (--visitsLeft < 0)
            return QStringLiteral("références href multipliant la taille de la réponse");
        const pugi::xml_node content = document.valueOf(element);
        if (!content)
            return QStringLiteral("référence href « %1 » sans élément correspondant")
                .arg(QString::fromUtf8(element.attribute("href").value()));
        for (pugi::xml_node c = content.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element) {
                if (auto error = check(c, depth + 1))
                    return error;
            } else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                text += qsizetype(std::strlen(c.value()));
                if (text > textLimit)
                    return QStringLiteral("références href multipliant la taille de la réponse "
                                          "(plus de %1 octets de valeurs pour %2 octets reçus)")
                        .arg(textLimit)
                        .arg(document.bytes.size());
            }
        }
        return std::nullopt;
    }

private:
    const SoapDocument &document;
    qsizetype visitsLeft;
    qsizetype text = 0;
    const qsizetype textLimit;
};

// Collects the ids of the whole envelope; returns the number of elements.
qsizetype collectIds(SoapDocument &document)
{
    qsizetype elementCount = 0;
    std::vector<pugi::xml_node> pending{document.xml.document_element()};
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        ++elementCount;
        if (const pugi::xml_attribute id = node.attribute("id"))
            document.ids.insert_or_assign(std::string_view(id.value()), node);
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element)
                pending.push_back(c);
        }
    }
    return elementCount;
}

pugi::xml_node firstElement(const pugi::xml_node &parent, std::string_view name = {})
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && (name.empty() || localNameView(c.name()) == name))
            return c;
    }
    return {};
}

QString faultText(const pugi::xml_node &fault)
{
    // SOAP 1.1 faultstring; SOAP 1.2 Reason/Text for a service that answers in 1.2.
    if (const pugi::xml_node s = firstElement(fault, "faultstring"))
        return QString::fromUtf8(s.child_value());
    if (const pugi::xml_node reason = firstElement(fault, "Reason"))
        return QString::fromUtf8(firstElement(reason, "Text").child_value());
    return {};
}

SoapReadResult unreadable(const QString &why)
{
    SoapReadResult r;
    r.kind = SoapReadResult::Kind::Unreadable;
    r.text = why;
    return r;
}

} // namespace

SoapReadResult readSoapResponse(QByteArray body)
{
    auto document = std::make_shared<SoapDocument>(std::move(body));
    if (const auto error = parseUntrustedXmlInPlace(document->bytes, document->xml))
        return unreadable(*error);

    const pugi::xml_node envelope = document->xml.document_element();
    if (localNameView(envelope.name()) != "Envelope")
        return unreadable(QStringLiteral("pas une enveloppe SOAP (élément racine « %1 »)")
                              .arg(QString::fromUtf8(envelope.name())));
    const pugi::xml_node soapBody = firstElement(envelope, "Body");
    if (!soapBody)
        return unreadable(QStringLiteral("enveloppe SOAP sans Body"));
    const pugi::xml_node first = firstElement(soapBody);
    if (!first)
        return unreadable(QStringLiteral("Body SOAP vide"));

    SoapReadResult result;
    if (localNameView(first.name()) == "Fault") {
        result.kind = SoapReadResult::Kind::Fault;
        result.text = faultText(first);
        return result;
    }
    ReferenceCheck references(*document, collectIds(*document));
    if (const auto error = references.check(first, 0))
        return unreadable(*error);
    result.kind = SoapReadResult::Kind::Result;
    result.response = SoapValue(std::move(document), first.internal_object());
    return result;
}
