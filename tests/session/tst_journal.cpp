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
