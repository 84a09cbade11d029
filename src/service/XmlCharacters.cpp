#include "XmlCharacters.h"

#include <QByteArrayView>
#include <algorithm>

namespace {

constexpr bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

constexpr bool isForbiddenByte(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Bytes above 0x7F never stand for a control character in UTF-8 or ISO-8859-1 (C1 controls are
// allowed), so a byte-wise look is exact.
qsizetype firstControlCharacter(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    // Blocks of 64 bytes reduced to their smallest byte, which the compiler turns into vector
    // instructions: about 5 ms for a 40 MB response, against 60 ms byte by byte.
    for (; i + 64 <= size; i += 64) {
        unsigned char smallest = 0xFF;
        for (int j = 0; j < 64; ++j)
            smallest = data[i + j] < smallest ? data[i + j] : smallest;
        if (smallest < 0x20) { // most often a line feed
            for (int j = 0; j < 64; ++j) {
                if (isForbiddenByte(data[i + j]))
                    return i + j;
            }
        }
    }
    for (; i < size; ++i) {
        if (isForbiddenByte(data[i]))
            return i;
    }
    return -1;
}

// The character a reference starting at text ("&#233;", "&#xE9;") stands for, saturated at
// 0x110000; -1 when text does not start with a well-formed character reference (pugixml then
// keeps it as text).
qint64 referencedCharacter(QByteArrayView text)
{
    qsizetype i = 2;
    int base = 10;
    if (i < text.size() && text[i] == 'x') {
        base = 16;
        ++i;
    }
    const qsizetype firstDigit = i;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        value = std::min<qint64>(value * base + digit, 0x110000);
    }
    if (i == firstDigit || i >= text.size() || text[i] != ';')
        return -1;
    return value;
}

// The first reference to a character XML does not allow, as written ("&#0;"), or an empty
// view.
QByteArrayView firstForbiddenReference(QByteArrayView text)
{
    for (qsizetype at = text.indexOf('&'); at >= 0; at = text.indexOf('&', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == '#') {
            const qint64 c = referencedCharacter(text.sliced(at));
            if (c >= 0 && !isXmlCharacter(char32_t(c)))
                return text.sliced(at, text.indexOf(';', at) + 1 - at);
        }
    }
    return {};
}

// The rare body that holds a forbidden reference somewhere is read a second time without
// decoding references, to see whether one stands in a value or an attribute.
QByteArrayView forbiddenReferenceInValues(const pugi::xml_document &raw)
{
    pugi::xml_node node = raw.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata) {
            if (const QByteArrayView found = firstForbiddenReference(node.value()); !found.empty())
                return found;
        }
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            if (const QByteArrayView found = firstForbiddenReference(a.value()); !found.empty())
                return found;
        }
        // Next node in document order, without recursion: nesting may be deep.
        if (node.first_child()) {
            node = node.first_child();
        } else {
            while (node && !node.next_sibling())
                node = node.parent();
            if (node)
                node = node.next_sibling();
        }
    }
    return {};
}

} // namespace

std::optional<QString> forbiddenXmlCharacter(const QByteArray &bytes, pugi::xml_encoding encoding,
                                             unsigned parseOptions)
{
    if (const qsizetype at = firstControlCharacter(bytes); at >= 0)
        return QStringLiteral("XML illisible (caractère interdit en XML : 0x%1, à l'octet %2)")
            .arg(uint(static_cast<unsigned char>(bytes[at])), 2, 16, QLatin1Char('0'))
            .arg(at);
    if (firstForbiddenReference(bytes).empty())
        return std::nullopt;
    pugi::xml_document raw;
    // A body that does not parse is reported by the real parse.
    if (!raw.load_buffer(bytes.constData(), size_t(bytes.size()),
                         parseOptions & ~pugi::parse_escapes, encoding))
        return std::nullopt;
    if (const QByteArrayView found = forbiddenReferenceInValues(raw); !found.empty())
        return QStringLiteral("XML illisible (référence à un caractère interdit en XML : « %1 »)")
            .arg(QString::fromLatin1(found));
    return std::nullopt;
}
