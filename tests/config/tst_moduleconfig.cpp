/*
 * Tests how the module reads the host's INI configuration and writes session keys back into it,
 * using readModuleConfig and writeSessionRecord. Each data row writes raw bytes into one shared
 * temporary directory. Reading rows then compare nine parsed fields and the list of missing
 * sections. Write-back rows compare the exact bytes of the file afterwards. The failure tests
 * check that a refused or failed write leaves the file as it was, using FileSizeLimit to make the
 * disk run out of room.
 */
#include "../common/FileSizeLimit.h"
#include "../common/TestFiles.h"
#include "AtomicFile.h"
#include "ModuleConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The host's configuration file as the module reads it at start and writes it back at the end.
Q_DECLARE_METATYPE(SessionRecord)

class TestModuleConfig : public QObject
{
    Q_OBJECT

private:
    // Created with the test object and shared by every test function, so all their files live here
    // until the object is destroyed and the directory is removed.
    QTemporaryDir dir;
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        return writeFileIn(dir, name, bytes);
    }

private slots:
    void reading_data();
    void reading();
    void missingFileOrDirectory();
    void largeFileIsRead();
    void writeBack_data();
    void writeBack();
    void writeBackFailureKeepsTheFile();
    void valuesThatWouldBreakTheFileAreNotStored_data();
    void valuesThatWouldBreakTheFileAreNotStored();
};

// All five sections with CRLF line ends and insert mode on; most reading rows derive from it by
// one replace() so each row differs by a single edit.
static const QByteArray fullInsert = "[General]\r\nVersion=3\r\nModeInsert=1\r\n"
                                     "[Utilisateur]\r\nIdentifiant=u42\r\nCodeArtisan=ART7\r\n"
                                     "[Session]\r\nAuthKey=ak0\r\nSession=s0\r\n"
                                     "[Configurateur]\r\nFamille=A7\r\n"
                                     "[Update]\r\nUrl=https://u/x\r\nCleDevis=K9\r\n";

void TestModuleConfig::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("missing"); // sections missing, in the order they are told
    // Expected values: version, insert mode, user, artisan, saved key, saved session, family,
    // Update/Url and Update/CleDevis.
    QTest::addColumn<QStringList>("fields");

    // The order the three sections are reported in when none of them is present.
    const QStringList allThree{"Utilisateur", "Session", "Configurateur"};

    // In insert mode the Update keys read empty even though the section and its keys are in the
    // file.
    QTest::newRow("insert_mode_reads_no_update_section")
        << fullInsert << QStringList()
        << QStringList{"3", "1", "u42", "ART7", "ak0", "s0", "A7", "", ""};
    QByteArray update = fullInsert;
    update.replace("ModeInsert=1", "ModeInsert=0");
    QTest::newRow("update_mode_reads_update_section")
        << update << QStringList()
        << QStringList{"3", "0", "u42", "ART7", "ak0", "s0", "A7", "https://u/x", "K9"};
    // Cuts the file just before the "[Update]" header, so update mode finds no Update section and
    // its two fields stay empty without any section being reported.
    QByteArray updateWithout = update.left(update.indexOf("[Update]"));
    QTest::newRow("update_mode_without_update_section_empties")
        << updateWithout << QStringList()
        << QStringList{"3", "0", "u42", "ART7", "ak0", "s0", "A7", "", ""};
    QTest::newRow("only_general_three_messages")
        << QByteArray("[General]\r\nVersion=2\r\nModeInsert=0\r\n") << allThree
        << QStringList{"2", "0", "", "", "", "", "", "", ""};
    // Without General the version defaults to "0" and insert mode to on; "AuthKey=" with an empty
    // value is enough for Session to count as present.
    QTest::newRow("no_general_defaults")
        << QByteArray("[Utilisateur]\r\nIdentifiant=u\r\n[Session]\r\nAuthKey=\r\n"
                      "[Configurateur]\r\nFamille=B0\r\n")
        << QStringList() << QStringList{"0", "1", "u", "", "", "", "B0", "", ""};
    // The "0" default applies only when Version is absent; a present but empty value reads as "".
    QTest::newRow("empty_version_is_empty_not_default")
        << QByteArray(fullInsert).replace("Version=3", "Version=") << QStringList()
        << QStringList{"", "1", "u42", "ART7", "ak0", "s0", "A7", "", ""};
    // A header with no keys under it counts as a missing section.
    QTest::newRow("session_header_without_key_is_missing")
        << QByteArray(fullInsert).replace("AuthKey=ak0\r\nSession=s0\r\n", "")
        << QStringList{"Session"} << QStringList{"3", "1", "u42", "ART7", "", "", "A7", "", ""};
    // One empty key is enough for Utilisateur to count as configured, while both user fields read
    // empty.
    QTest::newRow("present_section_with_empty_key_is_configured")
        << QByteArray(fullInsert).replace("Identifiant=u42\r\nCodeArtisan=ART7", "CodeArtisan=")
        << QStringList() << QStringList{"3", "1", "", "", "ak0", "s0", "A7", "", ""};
    // Section and key names match regardless of case, but values keep their case, so the artisan
    // reads "art7"; "a7" is turned back to "A7" so the family stays unchanged.
    QTest::newRow("lower_case_names_found")
        << QByteArray(fullInsert).toLower().replace("a7", "A7") << QStringList()
        << QStringList{"3", "1", "u42", "art7", "ak0", "s0", "A7", "", ""};
    // "false" is not read as off: the expected insert mode is 1, the same as with ModeInsert=1.
    QTest::newRow("mode_insert_word_false_is_insert")
        << QByteArray(fullInsert).replace("ModeInsert=1", "ModeInsert=false") << QStringList()
        << QStringList{"3", "1", "u42", "ART7", "ak0", "s0", "A7", "", ""};
    // A UTF-8 byte order mark before the first header must not hide the General section.
    QTest::newRow("utf8_bom_before_general")
        << QByteArray("\xEF\xBB\xBF") + fullInsert << QStringList()
        << QStringList{"3", "1", "u42", "ART7", "ak0", "s0", "A7", "", ""};
    QTest::newRow("empty_file_three_messages")
        << QByteArray() << allThree << QStringList{"0", "1", "", "", "", "", "", "", ""};
    // The explicit length of 10 keeps the embedded NUL bytes, which the plain char-pointer
    // constructor would stop at.
    QTest::newRow("binary_garbage_three_messages")
        << QByteArray("\x00\x01\xfe\xff[[=]\n\x00", 10) << allThree
        << QStringList{"0", "1", "", "", "", "", "", "", ""};
    // Byte 0xE9 is not valid UTF-8, and the expected value shows it read as Windows-1252 "é"; the
    // quotes are removed while the space inside them is kept.
    QTest::newRow("windows1252_accents_and_quotes")
        << QByteArray(fullInsert).replace("Identifiant=u42", "Identifiant=\"Ren\xe9 \"")
        << QStringList() << QStringList{"3", "1", "Ren\u00e9 ", "ART7", "ak0", "s0", "A7", "", ""};
}

void TestModuleConfig::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, fields);

    // The space and the "é" in the name make every reading row go through a path with both.
    const QString path = writeFile(QStringLiteral("config tavrel é.ini"), file);
    const ConfigReading reading = readModuleConfig(path);

    // fileMissing stays false even for an empty or garbage file; it only concerns the file's
    // existence.
    QCOMPARE(reading.fileMissing, false);
    QCOMPARE(reading.missingSections, missing);
    QCOMPARE(reading.isConfigured(), missing.isEmpty());
    const HostConfiguration &v = reading.values;
    // Same order as the "fields" column, with insert mode turned into "1" or "0".
    const QStringList actual{v.hostVersion,   v.insertMode ? "1" : "0", v.userId,     v.artisanCode,
                             v.savedAuthKey,  v.savedSession,           v.familyCode, v.updateUrl,
                             v.updateQuoteKey};
    QCOMPARE(actual, fields);
    QCOMPARE(readBytes(path), file); // reading never writes
}

void TestModuleConfig::missingFileOrDirectory()
{
    // Both an absent file and a path naming a directory count as a missing file.
    for (const QString &path : {dir.filePath(QStringLiteral("absent.ini")), dir.path()}) {
        const ConfigReading reading = readModuleConfig(path);
        QVERIFY(reading.fileMissing);
        QVERIFY(!reading.isConfigured());
        QCOMPARE(reading.missingSections, QStringList()); // one message for the file, no more
    }
}

void TestModuleConfig::largeFileIsRead()
{
    // A host file bloated with 50 MB of other keys still reads, sections after it included.
    QByteArray big = "[General]\r\nVersion=3\r\n[Padding]\r\n";
    // Each line is 100 bytes with its CRLF, so the loop below appends about 524,288 lines.
    const QByteArray line = QByteArray(98, 'x') + "\r\n";
    // Reserving once avoids repeated reallocations while the buffer grows to 50 MiB.
    big.reserve(50 * 1024 * 1024 + 1024);
    while (big.size() < 50 * 1024 * 1024)
        big += line;
    // The three required sections come only after the padding, so the whole file must be scanned
    // to find them.
    big += "[Utilisateur]\r\nIdentifiant=u\r\n[Session]\r\nAuthKey=\r\n[Configurateur]\r\nFamille="
           "C1\r\n";
    const ConfigReading reading = readModuleConfig(writeFile(QStringLiteral("big.ini"), big));
    QVERIFY(reading.isConfigured());
    QCOMPARE(reading.values.familyCode, QStringLiteral("C1"));
}

void TestModuleConfig::writeBack_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // A comment line, blank lines and an unrelated key "Autre" that the write must keep byte for
    // byte.
    const QByteArray host =
        "; Cobrelle\r\n[General]\r\nVersion=3\r\n\r\n[Session]\r\nAuthKey=old\r\n"
        "Autre=garde\r\n\r\n[Configurateur]\r\nFamille=A7\r\n";
    // AuthKey is replaced in place; Session, CleDevis and Url are appended after the section's
    // last key and before its blank line, in that order, and "é" is written as the single byte
    // 0xE9.
    QTest::newRow("four_keys_in_order_keeping_the_rest")
        << host
        << QByteArray("; Cobrelle\r\n[General]\r\nVersion=3\r\n\r\n[Session]\r\nAuthKey=ak\xe9\r\n"
                      "Autre=garde\r\nSession=\r\nCleDevis=Q1\r\n"
                      "Url=https://c/3d/index.php?brand=T&range=R&sessionQuon=\r\n\r\n"
                      "[Configurateur]\r\nFamille=A7\r\n");
    // With no Session section in the file, the whole section is appended at the end with all four
    // keys.
    QTest::newRow("missing_session_section_is_added")
        << QByteArray("[General]\r\nVersion=3\r\n")
        << QByteArray("[General]\r\nVersion=3\r\n[Session]\r\nAuthKey=ak\xe9\r\nSession=\r\n"
                      "CleDevis=Q1\r\nUrl=https://c/3d/index.php?brand=T&range=R&sessionQuon=\r\n");
}

void TestModuleConfig::writeBack()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    const QString path = writeFile(QStringLiteral("host config.ini"), before);
    // The record's fields are, in order, the auth key, the session, the quote key and the URL; an
    // empty session is still written as "Session=".
    writeSessionRecord(path,
                       {QStringLiteral("ak\u00e9"), QString(), QStringLiteral("Q1"),
                        QStringLiteral("https://c/3d/index.php?brand=T&range=R&sessionQuon=")});
    QCOMPARE(readBytes(path), after);
}

void TestModuleConfig::writeBackFailureKeepsTheFile()
{
    const QString nowhere = dir.filePath(QStringLiteral("nowhere.ini"));
    // A path that does not exist is neither created nor reported as an error.
    writeSessionRecord(nowhere, {}); // no file: nothing written, nothing thrown
    QVERIFY(!QFile::exists(nowhere));

    const QByteArray original = "[Session]\r\nAuthKey=a\r\n";
    const QString path = writeFile(QStringLiteral("readonly.ini"), original);
    {
        // Only four bytes more than the original are allowed, too few for the rewritten file; the
        // scope ends the limit before the file is read back.
        const FileSizeLimit diskFull(original.size() + 4); // room for some keys, not all four
        QVERIFY_THROWS_EXCEPTION(FileWriteError,
                                 writeSessionRecord(path, {QStringLiteral("b"), {}, {}, {}}));
    }
    QCOMPARE(readBytes(path), original); // all four keys or none
}

void TestModuleConfig::valuesThatWouldBreakTheFileAreNotStored_data()
{
    // The Q_DECLARE_METATYPE at the top is what lets SessionRecord be a data column.
    QTest::addColumn<SessionRecord>("record");
    QTest::addColumn<QStringList>("notStored");
    QTest::addColumn<QByteArray>("session"); // the section as written

    const QString url = QStringLiteral("https://c/3d/index.php?sessionQuon=");
    // A CRLF in a value would start a new line or a new section; that key keeps its old value and
    // is reported, while the other three are still written.
    QTest::newRow("auth_key_with_crlf_keeps_the_old_one")
        << SessionRecord{QStringLiteral("K\r\n[Update]"), QStringLiteral("S2"),
                         QStringLiteral("Q2"), url}
        << QStringList{"Session/AuthKey"}
        << QByteArray("[Session]\r\nAuthKey=old\r\nSession=S2\r\nCleDevis=Q2\r\nUrl=" +
                      url.toUtf8() + "\r\n");
    // A bare LF is refused the same way as CRLF.
    QTest::newRow("session_with_lf_keeps_the_old_one")
        << SessionRecord{QStringLiteral("K2"), QStringLiteral("S\n2"), QStringLiteral("Q2"), url}
        << QStringList{"Session/Session"}
        << QByteArray("[Session]\r\nAuthKey=K2\r\nSession=old\r\nCleDevis=Q2\r\nUrl=" +
                      url.toUtf8() + "\r\n");
    // No key is better than the key of another quote than the one whose lines the host gets.
    QTest::newRow("quote_key_with_nul_is_left_empty")
        << SessionRecord{QStringLiteral("K2"), QStringLiteral("S2"),
                         QStringLiteral("Q") + QChar(0) + QStringLiteral("2"), url}
        << QStringList{"Session/CleDevis"}
        << QByteArray("[Session]\r\nAuthKey=K2\r\nSession=S2\r\nCleDevis=\r\nUrl=" + url.toUtf8() +
                      "\r\n");
}

void TestModuleConfig::valuesThatWouldBreakTheFileAreNotStored()
{
    QFETCH(SessionRecord, record);
    QFETCH(QStringList, notStored);
    QFETCH(QByteArray, session);

    // Every key starts as "old", so the expected bytes show which values were replaced and which
    // were kept.
    const QString path =
        writeFile(QStringLiteral("host.ini"),
                  "[Session]\r\nAuthKey=old\r\nSession=old\r\nCleDevis=old\r\nUrl=old\r\n");
    // The return value names each refused key as "Section/Key".
    QCOMPARE(writeSessionRecord(path, record), notStored);
    QCOMPARE(readBytes(path), session);
}

// Runs the tests under a QCoreApplication, without any GUI.
QTEST_GUILESS_MAIN(TestModuleConfig)
#include "tst_moduleconfig.moc"
