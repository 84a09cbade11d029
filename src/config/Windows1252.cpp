/*
 * Converts text to and from Windows-1252 with Qt's codec. Encoding converts the whole text at once
 * and falls back to one character at a time only when that reports an error.
 */
#include "Windows1252.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
constexpr auto codecName = "windows-1252";
}

QByteArray toWindows1252(const QString &text)
{
    QStringEncoder encoder(codecName);
    QByteArray bytes = encoder(text);
    if (!encoder.hasError())
        return bytes;

    // Encode one code point at a time so that only the unrepresentable ones turn into "?".
    bytes.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is encoded together, so a character outside the BMP becomes one "?"
        // rather than two.
        const qsizetype length = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QStringEncoder single(codecName);
        const QByteArray one = single(QStringView(text).mid(i, length));
        bytes += single.hasError() ? QByteArray("?") : one;
        i += length - 1;
    }
    return bytes;
}

QString fromWindows1252(const QByteArray &bytes)
{
    QStringDecoder decoder(codecName);
    return decoder(bytes);
}
