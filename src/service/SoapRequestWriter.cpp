/*
 * Serializes one call of the service into an ISO-8859-1 SOAP request. writeSoapRequest writes the
 * fixed envelope and the operation element, then one element per argument. Each argument's value
 * goes through appendEscaped, which splits the text into code points with codePoints and throws on
 * any code point isXmlChar rejects. It escapes markup and CR, writes code points up to 0xFF as
 * single bytes and writes larger ones as decimal character references. soapActionFor builds the
 * header value from the same namespace constant.
 */
#include "SoapRequestWriter.h"

#include "SoapErrors.h"

namespace {

// Shared by the ns1 declaration and the SOAPAction value, so the two always agree.
constexpr char serviceNamespace[] = "urn:WSQuonnet";

bool isXmlChar(char32_t c)
{
    // The XML 1.0 Char range: U+0001 or U+FFFE fails, and so does a lone surrogate such as 0xD800,
    // which lies in the gap between 0xD7FF and 0xE000.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

void appendCharacterReference(QByteArray &out, char32_t c)
{
    out += "&#";
    // Decimal, so U+20AC is written as "&#8364;".
    out += QByteArray::number(quint32(c));
    out += ';';
}

// Code points of a UTF-16 text; an unpaired surrogate comes out as itself (not U+FFFD as
// QString::toUcs4 would make it) so that it is refused rather than silently replaced.
QList<char32_t> codePoints(const QString &value)
{
    QList<char32_t> out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A high surrogate at the end of the text, or one not followed by a low surrogate, falls
        // to the else branch and is refused later by isXmlChar.
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            out.append(QChar::surrogateToUcs4(c, value.at(i + 1)));
            ++i;
        } else {
            out.append(c.unicode());
        }
    }
    return out;
}

// Escapes a value for element content and encodes it as ISO-8859-1 bytes.
void appendEscaped(QByteArray &out, const QString &argumentName, const QString &value)
{
    for (const char32_t c : codePoints(value)) {
        if (!isXmlChar(c)) {
            throw SoapTransportError(
                QStringLiteral("Le paramètre %1 contient le caractère U+%2 qu'un message XML ne "
                               "peut pas transporter.")
                    .arg(argumentName)
                    .arg(quint32(c), 4, 16, QLatin1Char('0')));
        }
        switch (c) {
        case U'&':
            out += "&amp;";
            break;
        case U'<':
            out += "&lt;";
            break;
        case U'>':
            out += "&gt;";
            break;
        case U'\r':
            // A raw CR would be turned into LF by the receiving parser.
            appendCharacterReference(out, c);
            break;
        default:
            // Below 0x100 the ISO-8859-1 byte equals the code point, so U+00E9 goes out as the
            // single byte 0xE9.
            if (c <= 0xFF)
                out += char(c);
            else
                appendCharacterReference(out, c);
        }
    }
}

} // namespace

QByteArray writeSoapRequest(const QString &operation, const QList<SoapArgument> &arguments)
{
    QByteArray out;
    out.reserve(512);
    out += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
           "<SOAP-ENV:Envelope"
           " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
           " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<SOAP-ENV:Body>";
    const QByteArray element = "ns1:" + operation.toLatin1();
    out += '<' + element + " xmlns:ns1=\"" + serviceNamespace +
           "\" SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
    for (const SoapArgument &argument : arguments) {
        const QByteArray name = argument.name.toLatin1();
        out += '<' + name + " xsi:type=\"xsd:string\">";
        appendEscaped(out, argument.name, argument.value);
        out += "</" + name + '>';
    }
    out += "</" + element + "></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
    return out;
}

QByteArray soapActionFor(const QString &operation)
{
    return '"' + QByteArray(serviceNamespace) + '#' + operation.toLatin1() + '"';
}
