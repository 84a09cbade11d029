#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUtf8StringView>

// The host writes and reads its files in the Windows ANSI code page: Windows-1252 on a French
// Windows. On Windows the conversion is the system's own, so the module reads and writes what the
// host does, with Windows' substitutions (a close letter, else "?") for what the code page cannot
// hold. Elsewhere it is Windows-1252 from a table of our own (Windows1252Table.h).
QByteArray toWindows1252(const QString &text);
QString fromWindows1252(const QByteArray &bytes);

// Converts text and appends it to out, with no intermediate copy: for building large files.
void appendWindows1252(QByteArray &out, QStringView text);
// The same from UTF-8, the service's text, with the same result as from its UTF-16.
void appendWindows1252(QByteArray &out, QUtf8StringView text);
