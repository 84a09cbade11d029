/*
 * Keeps a handle on one element of a shared parsed response. named is the element as it appears
 * and gives name(); content is where its href leads and gives text, nil and children. Every
 * SoapValue built from it holds the same document, so its nodes stay valid.
 */
#include "SoapValue.h"

#include "SoapDocument.h"
#include "UntrustedXml.h"

// The href is resolved once here; a reference that leads nowhere leaves content null, so the text
// is empty and child and children find nothing.
SoapValue::SoapValue(std::shared_ptr<const SoapDocument> response, pugi::xml_node_struct *element)
    : document(std::move(response)), named(element),
      content(document->valueOf(pugi::xml_node(element)).internal_object())
{}

QString SoapValue::name() const
{
    return named ? localName(pugi::xml_node(named).name()) : QString();
}

bool SoapValue::isNil() const
{
    for (pugi::xml_attribute a = pugi::xml_node(content).first_attribute(); a;
         a = a.next_attribute()) {
        // The first nil attribute decides, whatever its prefix: " true " and "1" mean nil, while
        // "false" or any other value does not.
        if (localNameView(a.name()) == "nil") {
            const QByteArray v = QByteArray(a.value()).trimmed();
            return v == "true" || v == "1";
        }
    }
    return false;
}

QString SoapValue::text() const
{
    return QString::fromUtf8(utf8Text());
}

QByteArray SoapValue::utf8Text() const
{
    if (!content || isNil())
        return {};
    QByteArray text;
    // Only direct text and CDATA children are joined; text inside nested elements is left out.
    for (pugi::xml_node c = pugi::xml_node(content).first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            text += c.value();
    }
    return text;
}

SoapValue SoapValue::child(QLatin1StringView childName) const
{
    const std::string_view wanted(childName.data(), size_t(childName.size()));
    for (pugi::xml_node c = pugi::xml_node(content).first_child(); c; c = c.next_sibling()) {
        // When several children share a local name, the first one wins.
        if (c.type() == pugi::node_element && localNameView(c.name()) == wanted)
            return SoapValue(document, c.internal_object());
    }
    return {};
}

QList<SoapValue> SoapValue::children() const
{
    QList<SoapValue> elements;
    for (pugi::xml_node c = pugi::xml_node(content).first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element)
            elements.append(SoapValue(document, c.internal_object()));
    }
    return elements;
}
