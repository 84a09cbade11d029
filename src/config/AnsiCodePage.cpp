// The one place that chooses how the host's 8-bit text is converted.

#include "AnsiCodePage.h"

#include "Windows1252Table.h"

#include <QStringDecoder>
#include <QStringEncoder>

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
