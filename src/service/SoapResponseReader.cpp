#include "SoapResponseReader.h"

#include "UntrustedXml.h"

#include <QHash>

namespace {

class ValueBuilder
{
public:
    explicit ValueBuilder(const pugi::xml_node &envelope)
    {
        // Ids are collected over the whole envelope: some stacks put multiRef elements after
        // the response element, a few outside Body.
        std::vector<pugi::xml_node> pending{envelope};
        while (!pending.empty()) {
            const pugi::xml_node node = pending.back();
            pending.pop_back();
            ++elementCount;
            if (const pugi::xml_attribute id = node.attribute("id"))
                ids.insert(QString::fromUtf8(id.value()), node);
            for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
                if (c.type() == pugi::node_element)
                    pending.push_back(c);
            }
        }
        // Shared references may repeat a subtree; a fan of references to references must not.
        budget = 4 * elementCount + 1000;
    }

    // Fills value from element; returns an error text or an empty string.
    QString build(const pugi::xml_node &element, SoapValue &value, int depth)
    {
        if (depth > XmlLimits::maxDepth)
            return QStringLiteral("références href imbriquées sur plus de %1 niveaux")
                .arg(XmlLimits::maxDepth);
        if (--budget < 0)
            return QStringLiteral("références href multipliant la taille de la réponse");
        value.name = localName(element.name());
        pugi::xml_node source = element;
        if (const pugi::xml_attribute href = element.attribute("href")) {
            const QString target = QString::fromUtf8(href.value());
            const auto found =
                target.startsWith(QLatin1Char('#')) ? ids.constFind(target.mid(1)) : ids.constEnd();
            if (found == ids.constEnd())
                return QStringLiteral("référence href « %1 » sans élément correspondant")
                    .arg(target);
            source = found.value();
        }
        for (pugi::xml_attribute a = source.first_attribute(); a; a = a.next_attribute()) {
            if (localName(a.name()) == u"nil") {
                const QByteArray v = QByteArray(a.value()).trimmed();
                value.nil = v == "true" || v == "1";
            }
        }
        for (pugi::xml_node c = source.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                value.text += QString::fromUtf8(c.value());
            } else if (c.type() == pugi::node_element) {
                SoapValue child;
                const QString error = build(c, child, depth + 1);
                if (!error.isEmpty())
                    return error;
                value.children.append(std::move(child));
            }
        }
        return {};
    }

private:
    QHash<QString, pugi::xml_node> ids;
    qsizetype elementCount = 0;
    qsizetype budget = 0;
};

pugi::xml_node firstElement(const pugi::xml_node &parent, QStringView name = {})
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && (name.isEmpty() || localName(c.name()) == name))
            return c;
    }
    return {};
}

QString faultText(const pugi::xml_node &fault)
{
    // SOAP 1.1 faultstring; SOAP 1.2 Reason/Text for a service that answers in 1.2.
    if (const pugi::xml_node s = firstElement(fault, u"faultstring"))
        return QString::fromUtf8(s.child_value());
    if (const pugi::xml_node reason = firstElement(fault, u"Reason"))
        return QString::fromUtf8(firstElement(reason, u"Text").child_value());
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

SoapReadResult readSoapResponse(const QByteArray &body)
{
    pugi::xml_document doc;
    if (const QString error = parseUntrustedXml(body, doc); !error.isEmpty())
        return unreadable(error);

    const pugi::xml_node envelope = doc.document_element();
    if (localName(envelope.name()) != u"Envelope")
        return unreadable(QStringLiteral("pas une enveloppe SOAP (élément racine « %1 »)")
                              .arg(QString::fromUtf8(envelope.name())));
    const pugi::xml_node body_ = firstElement(envelope, u"Body");
    if (!body_)
        return unreadable(QStringLiteral("enveloppe SOAP sans Body"));
    const pugi::xml_node first = firstElement(body_);
    if (!first)
        return unreadable(QStringLiteral("Body SOAP vide"));

    SoapReadResult result;
    if (localName(first.name()) == u"Fault") {
        result.kind = SoapReadResult::Kind::Fault;
        result.text = faultText(first);
        return result;
    }
    ValueBuilder builder(envelope);
    if (const QString error = builder.build(first, result.response, 0); !error.isEmpty())
        return unreadable(error);
    result.kind = SoapReadResult::Kind::Result;
    return result;
}
