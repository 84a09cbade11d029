#include "AccentEntities.h"

QString decodeAccentEntities(const QString &text)
{
    // One left-to-right pass per entity, in this order; QString::replace does not rescan what
    // it inserted, so "&eacute;eacute;" gives "éeacute;".
    QString result = text;
    result.replace(QStringLiteral("&eacute;"), QStringLiteral("\u00e9"), Qt::CaseSensitive);
    result.replace(QStringLiteral("&egrave;"), QStringLiteral("\u00e8"), Qt::CaseSensitive);
    result.replace(QStringLiteral("&agrave;"), QStringLiteral("\u00e0"), Qt::CaseSensitive);
    return result;
}
