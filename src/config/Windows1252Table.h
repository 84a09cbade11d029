#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Windows-1252 from a table of our own, for the platforms that have no Windows ANSI code page.
// The bytes 0x80-0x9F are Windows' letters and signs; the five bytes Windows leaves undefined
// there (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control characters of the same number,
// as they do in Windows' own conversion, so every byte reads back as itself. A character outside
// the code page is written "?", one "?" for a whole surrogate pair.
void appendWindows1252ByTable(QByteArray &out, QStringView text);
QString fromWindows1252ByTable(QByteArrayView bytes);
