#include "../common/Wine.h"
#include "AnsiCodePage.h"
#include "Windows1252Table.h"

#include <QStringDecoder>
#include <QtTest>

// The host's 8-bit text. On Windows the module converts through the system's ANSI code page
// (Windows-1252 on the fitters' French Windows), elsewhere through our Windows-1252 table; the
// host reads the bytes, so every one of them is pinned here, for the table and for the module.
class TestCodePage : public QObject
{
    Q_OBJECT

private slots:
    void everyByte_data();
    void everyByte();
    void agreesWithIcuWhereQtHasIt();
    void outsideCodePage_data();
    void outsideCodePage();
    void fromUtf8AsFromItsUtf16_data();
    void fromUtf8AsFromItsUtf16();
    void appendKeepsWhatIsThere();
};

// The way the lines file converts the service's values.
static QByteArray windows1252FromUtf8(const QByteArray &utf8)
{
    QByteArray bytes;
    appendWindows1252(bytes, QUtf8StringView(utf8));
    return bytes;
}

void TestCodePage::everyByte_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("character");
    QTest::addColumn<QString>("decoded"); // what the module reads the byte as

    // What Windows puts at 0x80-0x9F; 0 marks the bytes it leaves undefined, which stand for
    // the C1 control character of the same number.
    const int windowsUpperControls[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      // 0x88
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, // 0x98
    };
    for (int byte = 0; byte < 256; ++byte) {
        const bool upperControl = byte >= 0x80 && byte < 0xA0;
        const int mapped = upperControl ? windowsUpperControls[byte - 0x80] : byte;
        const char *kind = !upperControl ? "latin1" : mapped ? "windows" : "undefined";
        const QString character{QChar(char16_t(mapped ? mapped : byte))};
        QString decoded = character;
#ifdef Q_OS_WIN
        // Qt's System decoder takes a NUL that ends the bytes for a C string's terminator and
        // drops it; a NUL anywhere else stays.
        if (byte == 0)
            decoded.clear();
#endif
        QTest::addRow("%s_0x%02X", kind, byte) << byte << (mapped ? mapped : byte) << decoded;
    }
}

void TestCodePage::everyByte()
{
    QFETCH(int, byte);
    QFETCH(int, character);
    QFETCH(QString, decoded);

    const QByteArray bytes(1, char(byte));
    const QString text{QChar(char16_t(character))};
    QCOMPARE(fromWindows1252ByTable(bytes), text);
    QByteArray encoded;
    appendWindows1252ByTable(encoded, text);
    QCOMPARE(encoded, bytes);
    // What the module calls gives the table's byte for every character of the code page, on
    // Windows too, where it is the system's conversion.
    QCOMPARE(fromWindows1252(bytes), decoded);
    QCOMPARE(toWindows1252(text), bytes);
    QCOMPARE(windows1252FromUtf8(text.toUtf8()), bytes);
    // A NUL inside a text, as the host's reader meets it.
    QCOMPARE(fromWindows1252("<" + bytes + ">"), u'<' + text + u'>');
}

// An independent reading of the code page: ICU's, where this Qt is built with it (Debian's is);
// on Windows the system's own code page 1252, whatever the ANSI code page is.
void TestCodePage::agreesWithIcuWhereQtHasIt()
{
    QByteArray everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte += char(byte);
#ifdef Q_OS_WIN
    QString system(everyByte.size(), Qt::Uninitialized);
    QCOMPARE(MultiByteToWideChar(1252, 0, everyByte.constData(), int(everyByte.size()),
                                 reinterpret_cast<wchar_t *>(system.data()), int(system.size())),
             int(everyByte.size()));
    QCOMPARE(fromWindows1252ByTable(everyByte), system);
#else
    QStringDecoder icu("windows-1252");
    if (!icu.isValid())
        QSKIP("this Qt has no ICU converter to compare with");
    QCOMPARE(fromWindows1252ByTable(everyByte), QString(icu(everyByte)));
#endif
}

void TestCodePage::outsideCodePage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes"); // the table's: "?" for every character it lacks
    // Windows' own: a close letter where its best-fit table has one, else "?".
    QTest::addColumn<QByteArray>("windowsBytes");
    // Wine's where it differs from Windows': it converts each half of a surrogate pair on its
    // own, so a character beyond the BMP becomes "??" where Windows writes one "?".
    QTest::addColumn<QByteArray>("wineBytes");

    QTest::newRow("letter_outside")
        << QStringLiteral("a\u0101b") << QByteArray("a?b") << QByteArray("aab") << QByteArray();
    QTest::newRow("c1_control_of_a_defined_byte")
        << QStringLiteral("\u0080\u009F") << QByteArray("??") << QByteArray("??") << QByteArray();
    QTest::newRow("surrogate_pair_is_one_character")
        << QStringLiteral("\u00e9\u20ac\U0001F600x") << QByteArray("\xe9\x80?x")
        << QByteArray("\xe9\x80?x") << QByteArray("\xe9\x80??x");
    QTest::newRow("two_pairs_in_a_row")
        << QStringLiteral("\U0001F600\U00010000") << QByteArray("??") << QByteArray("??")
        << QByteArray("????");
    QTest::newRow("lone_high_surrogate")
        << QString(QChar(0xD83D)) + u'x' << QByteArray("?x") << QByteArray("?x") << QByteArray();
    QTest::newRow("lone_high_surrogate_at_end")
        << QString(QChar(0xD83D)) << QByteArray("?") << QByteArray("?") << QByteArray();
    QTest::newRow("lone_low_surrogate")
        << QString(QChar(0xDE00)) + u'x' << QByteArray("?x") << QByteArray("?x") << QByteArray();
    QTest::newRow("neighbours_of_table_characters")
        << QStringLiteral("\u0151\u0154\u2012\u2123\u20AB\uFFFD") << QByteArray("??????")
        << QByteArray("oR????") << QByteArray();
    QTest::newRow("cjk_and_line_separator")
        << QStringLiteral("\u4E2D\u2028") << QByteArray("??") << QByteArray("??") << QByteArray();
}

void TestCodePage::outsideCodePage()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, windowsBytes);
    QFETCH(QByteArray, wineBytes);
    QByteArray encoded;
    appendWindows1252ByTable(encoded, text);
    QCOMPARE(encoded, bytes);
#ifdef Q_OS_WIN
    const QByteArray moduleBytes =
        runsUnderWine() && !wineBytes.isNull() ? wineBytes : windowsBytes;
#else
    Q_UNUSED(windowsBytes);
    Q_UNUSED(wineBytes);
    const QByteArray &moduleBytes = bytes;
#endif
    QCOMPARE(toWindows1252(text), moduleBytes);
    if (text.isValidUtf16()) // UTF-8 cannot hold a lone surrogate
        QCOMPARE(windows1252FromUtf8(text.toUtf8()), moduleBytes);
}

// The service's values go from UTF-8 to the code page without a UTF-16 copy; they must come out
// as they would have through one, including bytes that are not UTF-8 at all.
void TestCodePage::fromUtf8AsFromItsUtf16_data()
{
    QTest::addColumn<QByteArray>("utf8");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("ascii_only") << QByteArray("iVBORw0KGgo=\r\n<&>");
    QTest::newRow("accents_between_ascii") << QByteArray("Façade chêne — 20 € ½ « x »");
    QTest::newRow("starts_and_ends_beyond_ascii") << QByteArray("éa€");
    QTest::newRow("long_run_beyond_ascii") << QByteArray("é€").repeated(2000) + 'x';
    // ASCII is looked through several bytes at a time: a letter beyond it at every position.
    for (int offset = 0; offset <= 17; ++offset)
        QTest::addRow("letter_after_%d_ascii", offset) << QByteArray(offset, 'a') + "é" + "z";
    QTest::newRow("outside_code_page") << QByteArray("a\xf0\x9f\x98\x80z\xe4\xb8\xady");
    QTest::newRow("invalid_byte") << QByteArray("a\xffz\x80y");
    QTest::newRow("cut_sequence_before_ascii") << QByteArray("a\xc3z\xe2\x82y");
    QTest::newRow("cut_sequence_at_end") << QByteArray("az\xe2\x82");
    QTest::newRow("overlong_nul") << QByteArray("a\xc0\x80z");
    // U+FEFF inside a text is a character; only a byte order mark opening it is dropped.
    QTest::newRow("feff_inside") << QByteArray("a\xef\xbb\xbfz");
    QTest::newRow("feff_first") << QByteArray("\xef\xbb\xbfz");
    QTest::newRow("feff_twice_first") << QByteArray("\xef\xbb\xbf\xef\xbb\xbfz");
    QTest::newRow("feff_after_accent") << QByteArray("\xc3\xa9\xef\xbb\xbfz");
    QTest::newRow("encoded_surrogate") << QByteArray("a\xed\xa0\x80z");
}

void TestCodePage::fromUtf8AsFromItsUtf16()
{
    QFETCH(QByteArray, utf8);
    QByteArray direct("head:");
    appendWindows1252(direct, QUtf8StringView(utf8));
    QCOMPARE(direct, "head:" + toWindows1252(QString::fromUtf8(utf8)));
}

void TestCodePage::appendKeepsWhatIsThere()
{
    QByteArray out("head:");
    appendWindows1252(out, u"\u00e9t\u00e9 \u20ac");
    appendWindows1252(out, QStringView());
    appendWindows1252(out, u"|\u0153");
    QCOMPARE(out, QByteArray("head:\xe9t\xe9 \x80|\x9c"));
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
