#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <pugixml.hpp>

// XML 1.0 allows no character below U+0020 but tab, line feed and carriage return, no surrogate
// and neither U+FFFE nor U+FFFF, whether written as is or as a character reference. pugixml
// does not check: it would take "&#0;" as the end of the value and cut it there.
// Looks for one in bytes (UTF-8 or ISO-8859-1, as pugixml will parse them with parseOptions):
// a raw control character anywhere, a forbidden reference in a value or an attribute (one inside
// a CDATA section or a comment is only text). Returns a French description, or nothing.
std::optional<QString> forbiddenXmlCharacter(const QByteArray &bytes, pugi::xml_encoding encoding,
                                             unsigned parseOptions);
