/*
 * Text helpers for the journal. One set finds each address with a regular expression and strips
 * its user info, query and fragment. Another replaces a value only where it stands as a whole
 * token. The last set counts and cuts text by its UTF-8 size, one UTF-16 unit at a time, without
 * encoding it.
 */
#include "JournalText.h"

#include <QRegularExpression>

namespace {

// An address as it appears in a text: a scheme, "://", then everything up to a blank or a
// character that closes a quotation.
const QRegularExpression addressForm(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s«»"'<>]+)"));

QString withoutSecrets(const QString &address)
{
    const qsizetype authorityStart = address.indexOf(QStringLiteral("://")) + 3;
    qsizetype authorityEnd = authorityStart;
    while (authorityEnd < address.size() && !QStringView(u"/?#").contains(address.at(authorityEnd)))
        ++authorityEnd;
    QString authority = address.mid(authorityStart, authorityEnd - authorityStart);
    authority = authority.mid(authority.lastIndexOf(u'@') + 1);

    QString rest = address.mid(authorityEnd);
    const qsizetype query = rest.indexOf(u'?');
    const qsizetype fragment = rest.indexOf(u'#');
    if (query >= 0 && (fragment < 0 || query < fragment))
        rest = rest.left(query) + QStringLiteral("?…");
    else if (fragment >= 0)
        rest = rest.left(fragment);
    return address.left(authorityStart) + authority + rest;
}

// Each surrogate counts 2, so a pair adds up to the 4 bytes its character takes.
qsizetype utf8Size(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return 1;
    if (u < 0x800)
        return 2;
    if (QChar::isSurrogate(u))
        return 2; // half of a 4-byte character
    return 3;
}

} // namespace

QString withoutAddressSecrets(const QString &text)
{
    if (!text.contains(QStringLiteral("://")))
        return text;
    QString result;
    qsizetype copied = 0;
    auto matches = addressForm.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        // A sentence's full stop or the parenthesis around the address is not part of it.
        QString address = match.captured();
        while (address.endsWith(u'.') || address.endsWith(u',') || address.endsWith(u';') ||
               (address.endsWith(u')') && address.count(u'(') < address.count(u')')))
            address.chop(1);
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += withoutSecrets(address);
        // Characters chopped off the match are copied verbatim as part of the next gap.
        copied = match.capturedStart() + address.size();
    }
    result += QStringView(text).mid(copied);
    return result;
}

QString replacedAsToken(QString text, const QString &value, const QString &shown)
{
    if (value.isEmpty())
        return text;
    const auto isWordPart = [](QChar c) {
        return c.isLetterOrNumber();
    };
    // After a replacement the search resumes past shown, so a shown that contains value is not
    // replaced again. A rejected hit moves on by one place. For example, value "12" in "A12 12"
    // skips index 1 and replaces index 4.
    for (qsizetype at = text.indexOf(value); at >= 0; at = text.indexOf(value, at)) {
        const qsizetype end = at + value.size();
        const bool whole = (at == 0 || !isWordPart(text.at(at - 1))) &&
                           (end == text.size() || !isWordPart(text.at(end)));
        if (whole) {
            text.replace(at, value.size(), shown);
            at += shown.size();
        } else {
            ++at;
        }
    }
    return text;
}

qsizetype utf8Size(QStringView text)
{
    qsizetype size = 0;
    for (const QChar c : text)
        size += utf8Size(c);
    return size;
}

QString cutToBytes(const QString &text, qsizetype maxBytes, qsizetype dropped)
{
    qsizetype bytes = 0;
    qsizetype kept = 0;
    while (kept < text.size() && bytes + utf8Size(text.at(kept)) <= maxBytes) {
        bytes += utf8Size(text.at(kept));
        ++kept;
    }
    // For example, with maxBytes 3 and "a😀", 'a' (1) and the high surrogate (2) fit but the low
    // one does not. So kept drops back to 1.
    if (kept > 0 && text.at(kept - 1).isHighSurrogate()) {
        --kept; // never half a character
        bytes -= 2;
    }
    // The text is returned as is only when nothing was cut, now or before. The appended note is
    // not counted against maxBytes.
    if (kept == text.size() && dropped == 0)
        return text;
    const qsizetype more = utf8Size(QStringView(text).mid(kept)) + dropped;
    return text.left(kept) + QStringLiteral(" … [%1 octets de plus]").arg(more);
}
