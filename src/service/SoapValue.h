#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <memory>

namespace pugi {
struct xml_node_struct;
}
struct SoapDocument;

// One element of a SOAP response with its href reference followed: the name is the one the
// element has where it stands, the value that of the element the reference points at. Names are
// local names (prefixes dropped), so the reader accepts any prefix choice.
// A light view into the parsed response, read on demand: copies are cheap, and the response stays
// in memory as long as one of its values does.
class SoapValue
{
public:
    SoapValue() = default; // the null value: no such element
    SoapValue(std::shared_ptr<const SoapDocument> document, pugi::xml_node_struct *element);

    bool isNull() const { return !named; }
    QString name() const;
    bool isNil() const; // xsi:nil="true" (or "1")
    // The character data exactly as sent, whitespace included; empty for a null or nil value.
    QString text() const;
    // The same in UTF-8, as the parser holds it.
    QByteArray utf8Text() const;
    // The first child element with that local name (ASCII), or the null value.
    SoapValue child(QLatin1StringView childName) const;
    // The child elements in document order.
    QList<SoapValue> children() const;

private:
    std::shared_ptr<const SoapDocument> document;
    pugi::xml_node_struct *named = nullptr;   // the element where it stands
    pugi::xml_node_struct *content = nullptr; // the element that holds its value
};
