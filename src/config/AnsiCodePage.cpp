// The one place that chooses how the host's 8-bit text is converted.

#include "AnsiCodePage.h"

#include "Windows1252Table.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace {

// Qt's System converter is the ANSI code page on Windows (and UTF-8 elsewhere, which is why the
// other platforms use the table). A converter named "windows-1252" is no choice: it exists only
// in Qt builds with ICU, which the usual Qt for Windows is not. Both branches are compiled
// everywhere so that neither can rot unseen.
#ifdef Q_OS_WIN
constexpr bool useSystemCodePage = true;
#else
constexpr bool useSystemCodePage = false;
#endif

// Stateless: each call converts a complete text, so a lone surrogate or a cut double-byte
// character ends as a substitute instead of waiting in the converter for a next call.
constexpr auto stateless = QStringConverter::Flag::Stateless;

bool isAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

// Eight bytes at a time: the 40 MB of tools/bench/codepage convert in 9 ms this way, in 15 ms
// with a scan byte by byte.
const char *firstNonAscii(const char *from, const char *end)
{
    constexpr quint64 highBits = 0x8080808080808080;
    for (quint64 eight; end - from >= 8; from += 8) {
        std::memcpy(&eight, from, 8);
        if (eight & highBits)
            break;
    }
    return std::find_if_not(from, end, isAscii);
}

} // namespace

void appendWindows1252(QByteArray &out, QStringView text)
{
    if constexpr (useSystemCodePage) {
        QStringEncoder encoder(QStringConverter::System, stateless);
        const qsizetype start = out.size();
        out.resize(start + encoder.requiredSpace(text.size()));
        const char *end = encoder.appendToBuffer(out.data() + start, text);
        out.truncate(end - out.constData());
    } else {
        appendWindows1252ByTable(out, text);
    }
}

void appendWindows1252(QByteArray &out, QUtf8StringView text)
{
    // ASCII is the same in UTF-8 and in every ANSI code page, and it is most of a quote (its
    // pictures are base64): it is copied as it is, and only the runs of other characters go
    // through UTF-16 to the converter: 9 ms for 40 MB, where a UTF-16 string per value took 21.
    // UTF-8 never puts an ASCII byte inside a character, so the runs end between characters.
    const char *read = text.data();
    const char *const end = read + text.size();
    // As from a QString::fromUtf8() of the whole text: a byte order mark that opens it is
    // dropped, and a U+FEFF anywhere else is a character (that the code page lacks).
    if (QByteArrayView(read, end).startsWith("\xEF\xBB\xBF"))
        read += 3;
    QStringDecoder utf8(QStringConverter::Utf8,
                        stateless | QStringConverter::Flag::ConvertInitialBom);
    QVarLengthArray<QChar, 256> wide;
    while (read != end) {
        const char *const ascii = read;
        read = firstNonAscii(read, end);
        out.append(ascii, read - ascii);
        const char *const other = read;
        read = std::find_if(read, end, isAscii);
        if (read != other) {
            const QByteArrayView run(other, read - other);
            wide.resize(utf8.requiredSpace(run.size()));
            const QChar *const wideEnd = utf8.appendToBuffer(wide.data(), run);
            appendWindows1252(out, QStringView(wide.data(), wideEnd));
        }
    }
}

QByteArray toWindows1252(const QString &text)
{
    QByteArray bytes;
    appendWindows1252(bytes, text);
    return bytes;
}

QString fromWindows1252(const QByteArray &bytes)
{
    if constexpr (useSystemCodePage)
        return QStringDecoder(QStringConverter::System, stateless)(bytes);
    else
        return fromWindows1252ByTable(bytes);
}
