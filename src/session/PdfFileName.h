#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// "TAVREL_" + the local date and time in the regional short date and long time format, with
// "/" removed, blanks turned to "_" and ":" to "-", + ".pdf". Without a regional format (the C
// locale) the date and time are written dd/MM/yyyy HH:mm:ss.
QString pdfFileName(const QDateTime &now, const QLocale &locale);
