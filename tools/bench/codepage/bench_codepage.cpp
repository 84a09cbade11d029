// Converts a lines file's worth of text (about 40 MB: base64 pictures and French labels) the way
// the lines file writer does, value by value into one buffer, and compares the time with
// appending the same bytes already converted (floor), Qt's Latin-1 encoder and ICU's
// Windows-1252 converter (peers, the latter where Qt has ICU).

#include "AnsiCodePage.h"
#include "Windows1252Table.h"

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QStringList lineValues()
{
    QString picture;
    const QString base64 =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    for (int i = 0; i < 400'000; ++i)
        picture += base64.at((i * 7 + i / 64) % 64);
    QStringList values;
    for (int line = 0; line < 100; ++line) {
        values << QStringLiteral("<libelle>")
               << QStringLiteral("Façade chêne « Évora » n°%1").arg(line)
               << QStringLiteral("</libelle>\r\n<detail>")
               << QStringLiteral("Poignée inox – 2 × 60 cm, délai 3 à 4 semaines… prix € TTC")
               << QStringLiteral("</detail>\r\n<image>") << picture
               << QStringLiteral("</image>\r\n<prix_public>") << QStringLiteral("1 234,50")
               << QStringLiteral("</prix_public>\r\n");
    }
    return values;
}

// Best of several runs, in milliseconds.
double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main()
{
    const QStringList values = lineValues();
    qsizetype characters = 0;
    for (const QString &value : values)
        characters += value.size();
    // Each buffer keeps its memory from one run to the next, so that the best run measures the
    // conversion and not the system handing out pages.
    const int runs = 15;

    QByteArray table, latin1, icu;
    const double tableMs = bestOf(runs, [&] {
        table.truncate(0);
        for (const QString &value : values)
            appendWindows1252ByTable(table, value);
    });
    // Appending bytes already converted: the cost of the buffer alone.
    QList<QByteArray> converted;
    for (const QString &value : values)
        converted << toWindows1252(value);
    QByteArray copied;
    const double copyMs = bestOf(runs, [&] {
        copied.truncate(0);
        for (const QByteArray &bytes : converted)
            copied += bytes;
    });
    // Qt's Latin-1 encoder, straight into the same kind of growing buffer.
    QStringEncoder latin1Encoder(QStringConverter::Latin1);
    const double latin1Ms = bestOf(runs, [&] {
        latin1.truncate(0);
        for (const QString &value : values) {
            const qsizetype start = latin1.size();
            latin1.resize(start + latin1Encoder.requiredSpace(value.size()));
            const char *end = latin1Encoder.appendToBuffer(latin1.data() + start, value);
            latin1.truncate(end - latin1.constData());
        }
    });
    QStringEncoder icuEncoder("windows-1252");
    const double icuMs = icuEncoder.isValid() ? bestOf(runs,
                                                       [&] {
                                                           icu.clear();
                                                           icu.squeeze();
                                                           for (const QString &value : values)
                                                               icu += icuEncoder(value);
                                                       })
                                              : 0;

    std::printf("encode %.1f MB of text, value by value into one buffer (best of %d)\n",
                characters / 1e6, runs);
    std::printf("  table      %7.1f ms\n", tableMs);
    std::printf("  copy only  %7.1f ms   table / copy    = %.2f (floor)\n", copyMs,
                tableMs / copyMs);
    std::printf("  Qt Latin-1 %7.1f ms   table / Latin-1 = %.2f (peer)\n", latin1Ms,
                tableMs / latin1Ms);
    if (icuEncoder.isValid())
        std::printf("  ICU 1252   %7.1f ms   table / ICU     = %.2f (peer)\n", icuMs,
                    tableMs / icuMs);
    if (table != copied || table.size() != latin1.size() ||
        (icuEncoder.isValid() && table != icu)) {
        std::printf("outputs differ\n");
        return 1;
    }

    // The service's values arrive in UTF-8: straight to the code page, against the way through a
    // UTF-16 string per value.
    QList<QByteArray> utf8Values;
    for (const QString &value : values)
        utf8Values << value.toUtf8();
    QByteArray fromUtf8, throughUtf16;
    const double fromUtf8Ms = bestOf(runs, [&] {
        fromUtf8.truncate(0);
        for (const QByteArray &value : utf8Values)
            appendWindows1252(fromUtf8, QUtf8StringView(value));
    });
    const double throughUtf16Ms = bestOf(runs, [&] {
        throughUtf16.truncate(0);
        for (const QByteArray &value : utf8Values)
            appendWindows1252(throughUtf16, QString::fromUtf8(value));
    });
    std::printf("encode the same from UTF-8\n");
    std::printf("  direct     %7.1f ms   direct / copy   = %.2f (floor)\n", fromUtf8Ms,
                fromUtf8Ms / copyMs);
    std::printf("  via UTF-16 %7.1f ms   direct / UTF-16 = %.2f (the way it was)\n", throughUtf16Ms,
                fromUtf8Ms / throughUtf16Ms);
    if (fromUtf8 != table || throughUtf16 != table) {
        std::printf("outputs differ\n");
        return 1;
    }

    QString decoded, latin1Decoded, icuDecoded;
    const double decodeMs = bestOf(runs, [&] { decoded = fromWindows1252ByTable(table); });
    const double latin1DecodeMs = bestOf(runs, [&] { latin1Decoded = QString::fromLatin1(table); });
    QStringDecoder icuDecoder("windows-1252");
    const double icuDecodeMs =
        icuDecoder.isValid() ? bestOf(runs, [&] { icuDecoded = icuDecoder(table); }) : 0;
    std::printf("decode %.1f MB\n", table.size() / 1e6);
    std::printf("  table      %7.1f ms\n", decodeMs);
    std::printf("  Qt Latin-1 %7.1f ms   table / Latin-1 = %.2f (floor)\n", latin1DecodeMs,
                decodeMs / latin1DecodeMs);
    if (icuDecoder.isValid())
        std::printf("  ICU 1252   %7.1f ms   table / ICU     = %.2f (peer)\n", icuDecodeMs,
                    decodeMs / icuDecodeMs);
    return icuDecoder.isValid() && decoded != icuDecoded ? 1 : 0;
}
