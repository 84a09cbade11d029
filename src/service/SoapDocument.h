#pragma once

#include <QByteArray>
#include <pugixml.hpp>
#include <string_view>
#include <unordered_map>

// A SOAP response as received and parsed, shared by every SoapValue read from it. The document
// is parsed where the bytes arrived and points into them, so both live and go together.
struct SoapDocument
{
    explicit SoapDocument(QByteArray received) : bytes(std::move(received)) {}
    SoapDocument(const SoapDocument &) = delete;
    SoapDocument &operator=(const SoapDocument &) = delete;

    // The element that holds element's value: the one its href="#id" points at, or element
    // itself when it has no href. Null when the reference leads nowhere.
    pugi::xml_node valueOf(const pugi::xml_node &element) const
    {
        const pugi::xml_attribute href = element.attribute("href");
        if (!href)
            return element;
        const std::string_view target = href.value();
        if (!target.starts_with('#'))
            return {};
        const auto found = ids.find(target.substr(1));
        return found == ids.end() ? pugi::xml_node() : found->second;
    }

    QByteArray bytes;
    pugi::xml_document xml;
    // Every element of the envelope that carries an id: some stacks put the values that href
    // points at after the response element, a few outside Body.
    std::unordered_map<std::string_view, pugi::xml_node> ids;
};
