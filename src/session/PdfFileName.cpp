#include "PdfFileName.h"

#include <QRegularExpression>

namespace {

// Qt's long time formats often end with a time-zone name ("HH:mm:ss t"); a file name has no
// use for it, and zone names may hold characters a file name cannot.
QString withoutTimeZone(QString format)
{
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    return format.remove(zone).trimmed();
}

} // namespace

QString pdfFileName(const QDateTime &now, const QLocale &locale)
{
    QString stamp;
    if (locale.language() == QLocale::C) {
        stamp = now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    } else {
        stamp =
            locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral(" ") +
            locale.toString(now.time(), withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
    }
    stamp.remove(QLatin1Char('/'));
    stamp.replace(QLatin1Char(' '), QLatin1Char('_'));
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    return QStringLiteral("TAVREL_") + stamp + QStringLiteral(".pdf");
}
