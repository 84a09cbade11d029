#include "PdfFileName.h"
#include "QuoteLinesFile.h"

#include <QtTest>

// What the module leaves for the host: the quote lines file's bytes, and the name of a saved
// PDF.
class TestQuoteFiles : public QObject
{
    Q_OBJECT

private slots:
    void linesFileBytes_data();
    void linesFileBytes();
    void pdfName_data();
    void pdfName();
};

static ligne line(const QByteArray &libelle, const QByteArray &detail = "d")
{
    return ligne{libelle, detail, "Chambre", "iVBORw0K", "100,50", "2", "0.30", "201,30"};
}

static QByteArray lineBytes(const QByteArray &libelle, const QByteArray &detail = "d")
{
    return "<ligne>\r\n<libelle>" + libelle + "</libelle>\r\n<detail>" + detail +
           "</detail>\r\n<localisation>Chambre</localisation>\r\n<image>iVBORw0K</image>\r\n"
           "<prix_public>100,50</prix_public>\r\n<prix_ligne>201,30</prix_ligne>\r\n"
           "<prix_ecotaxe>0.30</prix_ecotaxe>\r\n<quantite>2</quantite>\r\n</ligne>\r\n";
}

static const QByteArray head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<tavrel>\r\n<lignes>\r\n";
static const QByteArray tail = "</lignes>\r\n</tavrel>\r\n";

void TestQuoteFiles::linesFileBytes_data()
{
    QTest::addColumn<devis>("quote");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("no_lines_five_lines") << devis() << head + tail;
    QTest::newRow("two_lines_in_order_elements_in_host_order")
        << devis{line("Porte"), line("Tiroir")}
        << head + lineBytes("Porte") + lineBytes("Tiroir") + tail;
    QTest::newRow("ampersand_and_brackets_written_bare")
        << devis{line("Blanc & <chêne>")} << head + lineBytes("Blanc & <ch\xeane>") + tail;
    QTest::newRow("line_break_kept_inside_detail")
        << devis{line("L", "ligne 1\nligne 2")} << head + lineBytes("L", "ligne 1\nligne 2") + tail;
    QTest::newRow("e_acute_is_one_windows1252_byte")
        << devis{line("Placard créé")} << head + lineBytes("Placard cr\xe9\xe9") + tail;
    // Windows writes its best-fit letter where it has one; elsewhere the table writes "?".
#ifdef Q_OS_WIN
    const QByteArray omega = "O";
#else
    const QByteArray omega = "?";
#endif
    QTest::newRow("character_outside_windows1252_substituted")
        << devis{line("Ω€")} << head + lineBytes(omega + "\x80") + tail;
    QTest::newRow("entities_not_decoded")
        << devis{line("&eacute;")} << head + lineBytes("&eacute;") + tail;
    ligne empty;
    QTest::newRow("empty_properties_give_empty_elements")
        << devis{empty}
        << head +
               QByteArray(
                   "<ligne>\r\n<libelle></libelle>\r\n<detail></detail>\r\n"
                   "<localisation></localisation>\r\n<image></image>\r\n"
                   "<prix_public></prix_public>\r\n<prix_ligne></prix_ligne>\r\n"
                   "<prix_ecotaxe></prix_ecotaxe>\r\n<quantite></quantite>\r\n</ligne>\r\n") +
               tail;
}

void TestQuoteFiles::linesFileBytes()
{
    QFETCH(devis, quote);
    QFETCH(QByteArray, bytes);
    QCOMPARE(quoteLinesFileBytes(quote), bytes);
}

void TestQuoteFiles::pdfName_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("name");

    const QDateTime afternoon(QDate(2024, 2, 7), QTime(14, 38, 40));
    QTest::newRow("french_slashes_removed")
        << QLocale(QLocale::French, QLocale::France) << afternoon << "TAVREL_07022024_14-38-40.pdf";
    QTest::newRow("iso_dashes_kept") << QLocale(QLocale::Swedish, QLocale::Sweden) << afternoon
                                     << "TAVREL_2024-02-07_14-38-40.pdf";
    QTest::newRow("no_regional_format")
        << QLocale::c() << afternoon << "TAVREL_07022024_14-38-40.pdf";
    QTest::newRow("french_morning_two_digits")
        << QLocale(QLocale::French, QLocale::France)
        << QDateTime(QDate(2024, 12, 1), QTime(9, 5, 3)) << "TAVREL_01122024_09-05-03.pdf";
}

void TestQuoteFiles::pdfName()
{
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, now);
    QFETCH(QString, name);
    QCOMPARE(pdfFileName(now, locale), name);
}

QTEST_GUILESS_MAIN(TestQuoteFiles)
#include "tst_quotefiles.moc"
