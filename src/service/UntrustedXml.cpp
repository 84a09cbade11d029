#include "UntrustedXml.h"

#include "XmlCharacters.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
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

} // namespace

QString parseUntrustedXml(const QByteArray &bytes, pugi::xml_document &doc)
{
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("réponse vide");
    if (bytes.size() > XmlLimits::maxBodyBytes)
        return QStringLiteral("réponse trop volumineuse (%1 octets, au plus %2 acceptés)")
            .arg(bytes.size())
            .arg(XmlLimits::maxBodyBytes);
    // Every element costs one '<'; counting them bounds the parser's memory before it runs.
    if (std::count(bytes.cbegin(), bytes.cend(), '<') > XmlLimits::maxElements)
        return QStringLiteral("réponse composée de trop d'éléments XML");

    const QByteArray encoding = declaredEncoding(bytes);
    QStringDecoder decoder(encoding.constData());
    if (!decoder.isValid())
        return QStringLiteral("encodage « %1 » non pris en charge").arg(QLatin1String(encoding));
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return QStringLiteral("octets invalides pour l'encodage déclaré %1")
            .arg(QLatin1String(encoding));
    const QByteArray utf8 = text.toUtf8();
    if (const QString forbidden = forbiddenXmlCharacter(utf8, pugi::encoding_utf8, parseOptions);
        !forbidden.isEmpty())
        return forbidden;

    const pugi::xml_parse_result parsed =
        doc.load_buffer(utf8.constData(), size_t(utf8.size()), parseOptions, pugi::encoding_utf8);
    if (!parsed)
        return QStringLiteral("XML illisible (%1, à l'octet %2)")
            .arg(QLatin1String(parsed.description()))
            .arg(parsed.offset);
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_doctype)
            return QStringLiteral("DOCTYPE refusé dans une réponse SOAP");
    }
    if (deepestElement(doc) > XmlLimits::maxDepth)
        return QStringLiteral("éléments XML imbriqués sur plus de %1 niveaux")
            .arg(XmlLimits::maxDepth);
    return {};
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
