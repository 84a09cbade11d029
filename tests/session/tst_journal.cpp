#include "../common/TestFiles.h"
#include "RunJournal.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

// The journal support reads: its lines, what it masks, and the runs it keeps.
class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void keyValuesAreMasked_data();
    void keyValuesAreMasked();
    void secretStraddlingTheCutKeepsOnlyItsStart();
    void eventIsCutAfterAFewKilobytes_data();
    void eventIsCutAfterAFewKilobytes();
    void fileStopsAtItsLimit();
    void eventOfSeveralLinesStaysUnderItsTime();
    void onlyTheNewestRunsAreKept();
};

static QString lastEvent(const RunJournal &journal)
{
    const QString text = QString::fromUtf8(readBytes(journal.filePath()));
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().mid(25);
}

void TestJournal::keyValuesAreMasked_data()
{
    QTest::addColumn<QStringList>("secrets");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("written");

    QTest::newRow("first_two_characters_then_an_ellipsis")
        << QStringList{"S-4f1c9e2a"} << "Session = S-4f1c9e2a."
        << "Session = S-….";
    QTest::newRow("every_occurrence") << QStringList{"K-77aa01"} << "K-77aa01 K-77aa01"
                                      << "K-… K-…";
    QTest::newRow("short_value_masked_whole") << QStringList{"AB12"} << "clé AB12"
                                              << "clé …";
    QTest::newRow("longer_value_first_when_one_holds_the_other")
        << QStringList{"ABCDEF", "ABCDEFGHIJ"} << "ABCDEFGHIJ puis ABCDEF"
        << "AB… puis AB…";
    QTest::newRow("empty_value_masks_nothing") << QStringList{""} << "rien"
                                               << "rien";
    // A session "20" must leave the status, sizes, durations and paths readable.
    QTest::newRow("short_value_only_where_it_stands_alone")
        << QStringList{"20"} << "Session « 20 », HTTP 200 en 120 ms, S20, C:\\2020, =20&"
        << "Session « … », HTTP 200 en 120 ms, S20, C:\\2020, =…&";
    // The print address is the key to the PDF; a redirect may carry a signed query.
    QTest::newRow("address_loses_its_user_query_and_fragment")
        << QStringList() << "Erreur HTTP 404 de https://u:pw@pdf.example/d/Q1.pdf?sig=abc&e=9#p"
        << "Erreur HTTP 404 de https://pdf.example/d/Q1.pdf?…";
    QTest::newRow("every_address_of_the_text")
        << QStringList()
        << "de http://a.example/x?k=1 (redirection vers https://b.example:8443/y/?t=2)."
        << "de http://a.example/x?… (redirection vers https://b.example:8443/y/?…).";
    QTest::newRow("address_between_french_quotes")
        << QStringList() << "adresse refusée « ftp://u:p@h.example/f?x=1 »"
        << "adresse refusée « ftp://h.example/f?… »";
    QTest::newRow("address_with_a_user_and_no_path")
        << QStringList() << "Hôte https://user:secret@h.example"
        << "Hôte https://h.example";
}

void TestJournal::keyValuesAreMasked()
{
    QFETCH(QStringList, secrets);
    QFETCH(QString, event);
    QFETCH(QString, written);
    QTemporaryDir dir;
    RunJournal journal(dir.path());
    for (const QString &secret : secrets)
        journal.mask(secret);
    journal.write(event);
    QCOMPARE(lastEvent(journal), written);
}

void TestJournal::secretStraddlingTheCutKeepsOnlyItsStart()
{
    // Unmasked, the pass would start 20 bytes before the cut and keep 20 of its characters.
    const QString pass = QStringLiteral("5d1e9b07c4a2f3e86b0d7c9a1e4f2b63");
    const QString prefix = QStringLiteral("Message : ");
    QTemporaryDir dir;
    RunJournal journal(dir.path());
    journal.mask(pass);
    journal.write(prefix + QString(RunJournal::maxEventBytes - prefix.size() - 20, u'x') + pass +
                  QString(100, u'y'));
    const QString written = lastEvent(journal);
    QVERIFY2(!written.contains(QStringLiteral("5d1")), qPrintable(written.right(80)));
    QVERIFY(written.contains(QStringLiteral("x5d…y")));
    QVERIFY(written.endsWith(QStringLiteral(" octets de plus]")));
}

void TestJournal::eventIsCutAfterAFewKilobytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("keptCharacters"); // of text, after "Message : "
    QTest::addColumn<qint64>("moreBytes");

    const int room = int(RunJournal::maxEventBytes) - 10;
    // Each line break becomes a line of its own in the file: unbounded, a megabyte of them
    // made a journal of 28 MB.
    QTest::newRow("a_megabyte_of_line_breaks")
        << QString(1 << 20, u'\n') << room << qint64((1 << 20) - room);
    // The largest answer the module reads: the cleaning must not work over all of it.
    QTest::newRow("the_64_MiB_a_service_may_send")
        << QString(64 << 20, u'a') << room << qint64((64 << 20) - room);
    QTest::newRow("two_byte_characters_never_cut_in_half")
        << QString(5000, u'é') << room / 2 << qint64((5000 - room / 2) * 2);
    QTest::newRow("short_text_whole") << QStringLiteral("Devis refusé") << 12 << qint64(0);
}

void TestJournal::eventIsCutAfterAFewKilobytes()
{
    QFETCH(QString, text);
    QFETCH(int, keptCharacters);
    QFETCH(qint64, moreBytes);
    QTemporaryDir dir;
    RunJournal journal(dir.path());
    journal.write(QStringLiteral("Message : ") + text);
    journal.writeUnmasked(QStringLiteral("Fin"));

    const QString file = QString::fromUtf8(readBytes(journal.filePath()));
    QVERIFY(file.endsWith(QStringLiteral("  Fin\r\n")));
    const qsizetype eventEnd = file.lastIndexOf(QStringLiteral("\r\n"), file.size() - 3);
    QString written = file.mid(25, eventEnd - 25);
    written.remove(QStringLiteral("\r\n                         ")); // line breaks as written
    const QString mark =
        moreBytes ? QStringLiteral(" … [%1 octets de plus]").arg(moreBytes) : QString();
    QCOMPARE(written,
             QStringLiteral("Message : ") + text.left(keptCharacters).remove(u'\n') + mark);
}

void TestJournal::fileStopsAtItsLimit()
{
    QTemporaryDir dir;
    const qint64 limit = 64 * 1024;
    RunJournal journal(dir.path(), RunJournal::keptRuns, limit);
    for (int i = 0; i < 100; ++i)
        journal.write(QStringLiteral("Message : ") + QString(2000, u'm'));
    journal.writeUnmasked(QStringLiteral("Fin"));

    const qint64 size = QFileInfo(journal.filePath()).size();
    QVERIFY2(size <= limit + 200 && size > limit - 2100, qPrintable(QString::number(size)));
    QVERIFY(lastEvent(journal).startsWith(QStringLiteral("Journal arrêté : ")));
}

void TestJournal::eventOfSeveralLinesStaysUnderItsTime()
{
    QTemporaryDir dir;
    RunJournal journal(dir.path());
    journal.write(QStringLiteral("Message : Erreur\r\n\n Session = x\nfin"));
    const QByteArray bytes = readBytes(journal.filePath());
    const QRegularExpression form(QStringLiteral(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  Message : Erreur\r\n {25}\r\n {25} Session = x\r\n {25}fin\r\n$)"));
    QVERIFY2(form.match(QString::fromUtf8(bytes)).hasMatch(), bytes.constData());
}

void TestJournal::onlyTheNewestRunsAreKept()
{
    QTemporaryDir dir;
    QStringList older;
    for (int day = 1; day <= 25; ++day)
        older << QStringLiteral("journal_2026-01-%1_08-00-00-000_42.txt")
                     .arg(day, 2, 10, QLatin1Char('0'));
    const QStringList others{"journal_notes.txt", "lisez-moi.txt"};
    for (const QString &name : older + others)
        writeBytes(dir.filePath(name), "old");

    RunJournal journal(dir.path(), 20);

    QStringList expected = older.mid(6); // the 19 newest with this run's: 20
    expected << QFileInfo(journal.filePath()).fileName() << others;
    expected.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
