#include "UntrustedXml.h"

#include "XmlCharacters.h"

#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// parse_doctype keeps the DOCTYPE as a node so that we can see it and refuse it; pugixml
// itself never expands entities beyond the five predefined ones and character references.
// parse_ws_pcdata keeps a value made only of blanks ("<detail>   </detail>"): the service's
// values are taken exactly as sent.
constexpr unsigned parseOptions = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype;

// The encoding named by a byte order mark or by the XML declaration; UTF-8 otherwise.
QByteArray declaredEncoding(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return "UTF-8";
    if (bytes.startsWith("\xFF\xFE"))
        return "UTF-16LE";
    if (bytes.startsWith("\xFE\xFF"))
        return "UTF-16BE";
    if (!bytes.startsWith("<?xml"))
        return "UTF-8";
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return "UTF-8";
    static const QRegularExpression encodingAttribute(
        QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const auto match = encodingAttribute.match(QString::fromLatin1(bytes.left(end)));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray("UTF-8");
}

int deepestElement(const pugi::xml_node &root)
{
    // Iterative walk: a hostile nesting depth must not exhaust our own stack either.
    std::vector<std::pair<pugi::xml_node, int>> pending{{root, 0}};
    int deepest = 0;
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (depth > XmlLimits::maxDepth)
            return depth;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element)
                pending.emplace_back(child, depth + 1);
        }
    }
    return deepest;
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype countOf(const QByteArray &bytes, char wanted)
{
    qsizetype count = 0;
    for (qsizetype at = bytes.indexOf(wanted); at >= 0; at = bytes.indexOf(wanted, at + 1))
        ++count;
    return count;
}

// Checks bytes against the limits and against the encoding they declare. pugixml reads UTF-8 and
// ISO-8859-1 itself; any other encoding is brought to UTF-8 here. Sets encoding to what pugixml
// is to read. Returns what is wrong, or nothing.
std::optional<QString> prepare(QByteArray &bytes, pugi::xml_encoding &encoding)
{
    if (std::all_of(bytes.cbegin(), bytes.cend(), isXmlSpace))
        return QStringLiteral("réponse vide");
    if (bytes.size() > XmlLimits::maxBodyBytes)
        return QStringLiteral("réponse trop volumineuse (%1 octets, au plus %2 acceptés)")
            .arg(bytes.size())
            .arg(XmlLimits::maxBodyBytes);
    // Every element costs one '<'; counting them bounds the parser's memory before it runs.
    if (countOf(bytes, '<') > XmlLimits::maxElements)
        return QStringLiteral("réponse composée de trop d'éléments XML");

    const QByteArray name = declaredEncoding(bytes);
    const auto invalidBytes = [&name] {
        return QStringLiteral("octets invalides pour l'encodage déclaré %1")
            .arg(QLatin1StringView(name));
    };
    const std::optional<QStringConverter::Encoding> known =
        QStringConverter::encodingForName(name.constData());
    if (known == QStringConverter::Utf8) {
        // Checked where the bytes are, without a copy: for a 40 MB body the check takes about
        // 5 ms, a decode to UTF-16 and back to UTF-8 took 90 ms and two copies.
        if (!QByteArrayView(bytes).isValidUtf8())
            return invalidBytes();
        encoding = pugi::encoding_utf8;
    } else if (known == QStringConverter::Latin1) {
        encoding = pugi::encoding_latin1; // every byte is a character
    } else {
        QStringDecoder decoder(name.constData());
        if (!decoder.isValid())
            return QStringLiteral("encodage « %1 » non pris en charge")
                .arg(QLatin1StringView(name));
        const QString text = decoder(bytes);
        if (decoder.hasError())
            return invalidBytes();
        bytes = text.toUtf8();
        encoding = pugi::encoding_utf8;
    }
    return forbiddenXmlCharacter(bytes, encoding, parseOptions);
}

std::optional<QString> checkParsed(const pugi::xml_document &doc,
                                   const pugi::xml_parse_result &parsed)
{
    if (!parsed)
        return QStringLiteral("XML illisible (%1, à l'octet %2)")
            .arg(QLatin1StringView(parsed.description()))
            .arg(parsed.offset);
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_doctype)
            return QStringLiteral("DOCTYPE refusé dans une réponse SOAP");
    }
    if (deepestElement(doc) > XmlLimits::maxDepth)
        return QStringLiteral("éléments XML imbriqués sur plus de %1 niveaux")
            .arg(XmlLimits::maxDepth);
    return std::nullopt;
}

} // namespace

std::optional<QString> parseUntrustedXmlInPlace(QByteArray &bytes, pugi::xml_document &doc)
{
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    if (auto error = prepare(bytes, encoding))
        return error;
    // In place: the values stay where they arrived. For a 40 MB body this takes 25 to 45 ms where
    // parsing a copy took 80 ms and 40 MB more. pugixml still makes its own UTF-8 copy of an
    // ISO-8859-1 body that holds letters beyond ASCII.
    return checkParsed(
        doc, doc.load_buffer_inplace(bytes.data(), size_t(bytes.size()), parseOptions, encoding));
}

std::optional<QString> parseUntrustedXml(const QByteArray &bytes, pugi::xml_document &doc)
{
    QByteArray prepared = bytes; // shared: copied only if it has to be converted
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    if (auto error = prepare(prepared, encoding))
        return error;
    return checkParsed(doc, doc.load_buffer(prepared.constData(), size_t(prepared.size()),
                                            parseOptions, encoding));
}

QString localName(const char *qualifiedName)
{
    const std::string_view local = localNameView(qualifiedName);
    return QString::fromUtf8(local.data(), qsizetype(local.size()));
}

std::string_view localNameView(const char *qualifiedName)
{
    const char *colon = std::strchr(qualifiedName, ':');
    return colon ? colon + 1 : qualifiedName;
}
