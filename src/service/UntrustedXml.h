#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <pugixml.hpp>
#include <string_view>

// Limits on what the service may send us. A real quote of several hundred lines with pictures
// stays far below them; beyond them the answer is refused rather than eating the machine.
namespace XmlLimits {
constexpr qsizetype maxBodyBytes = 64 * 1024 * 1024;
constexpr qsizetype maxElements = 2'000'000;
constexpr int maxDepth = 64;
// Text the values of a response may add up to once its href references are followed: at most
// twice the bytes received (honest stacks share a few values, not a big text thousands of times)
// and never more than the largest body.
constexpr qsizetype maxTextPerBodyByte = 2;
constexpr qsizetype maxTextBytes = maxBodyBytes;
} // namespace XmlLimits

// Parses bytes that came from the network into doc. The encoding is the one the bytes declare
// (byte order mark or XML declaration; UTF-8 when none), and bytes invalid for it are refused.
// A DOCTYPE is refused outright, so no entity definition is ever read, let alone expanded; so is
// a character XML does not allow. Text made only of blanks is kept.
// Returns nothing on success, else a French description of what is wrong.
std::optional<QString> parseUntrustedXml(const QByteArray &bytes, pugi::xml_document &doc);

// The same on bytes parsed where they are: doc then points into bytes, which must stay alive and
// untouched as long as doc is used. For large bodies (no copy of them).
std::optional<QString> parseUntrustedXmlInPlace(QByteArray &bytes, pugi::xml_document &doc);

// Local name of an element or attribute: "SOAP-ENV:Body" -> "Body".
QString localName(const char *qualifiedName);
// The same without a copy, for comparing the names of many elements.
std::string_view localNameView(const char *qualifiedName);
