#pragma once

#include <QByteArray>
#include <QString>

// The host writes and reads its files in the Windows ANSI code page of a French Windows,
// Windows-1252. A character the code page cannot hold becomes "?", as the Windows conversion does.
QByteArray toWindows1252(const QString &text);
QString fromWindows1252(const QByteArray &bytes);
