/*
 * Checks addresses before they are handed to the system to open, and formats query values and the
 * refusal message. The checks run in order: emptiness, each character, Qt's strict parse, the
 * scheme, then the host; the first that fails gives the reason.
 */
#include "WebAddress.h"

#include <QUrl>

namespace {

// RFC 3986's unreserved and reserved characters, and "%" for its escapes.
bool mayStandInAddress(QChar c)
{
    // "%" is let through here; the strict parse below is what rejects a "%" not followed by two
    // hexadecimal digits.
    static const QString others = QStringLiteral("-._~:/?#[]@!$&'()*+,;=%");
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           others.contains(c);
}

QString characterName(QChar c)
{
    // Worked: "é" gives "« é » (U+00E9)", while a space or a tab gives only "U+0020" or "U+0009",
    // since a blank would be unreadable between the quotes.
    const QString code = QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return c.isPrint() && c != u' ' ? QStringLiteral("« %1 » (%2)").arg(c).arg(code) : code;
}

} // namespace

std::optional<QString> notWebAddressReason(const QString &address)
{
    if (address.isEmpty())
        return QStringLiteral("l'adresse est vide");
    for (const QChar c : address) {
        if (!mayStandInAddress(c))
            return QStringLiteral("le caractère %1 n'a pas sa place dans une adresse web")
                .arg(characterName(c));
    }
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("l'adresse ne se lit pas comme une adresse web (%1)")
            .arg(url.errorString());
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        return scheme.isEmpty()
                   ? QStringLiteral("l'adresse ne commence pas par http:// ou https://")
                   : QStringLiteral("son protocole est « %1 », et non http ou https").arg(scheme);
    if (url.host().isEmpty())
        return QStringLiteral("l'adresse ne nomme aucun serveur");
    return std::nullopt;
}

QString asQueryValue(const QString &value)
{
    // The encoded bytes are all ASCII, so reading them as Latin-1 keeps them exact.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString notWebAddressMessage(const QString &address)
{
    return QStringLiteral("L'adresse du configurateur Tavrel n'est pas une adresse web : le "
                          "configurateur n'a pas été ouvert.\n\nAdresse : %1")
        .arg(address);
}
