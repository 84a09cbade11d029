#include "../common/FileSizeLimit.h"
#include "../common/TestFiles.h"
#include "IniFile.h"
#include "ModuleConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The host's configuration file as the module reads it at start and writes it back at the end.
class TestModuleConfig : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        writeBytes(path, bytes);
        return path;
    }
    // A state whose every field read from the file holds a marker, to see what was not read.
    static NavigatorState markedState()
    {
        NavigatorState state;
        for (QString *field :
             {&state.HostVersion, &state.UserId, &state.ArtisanCode, &state.SavedAuthKey,
              &state.SavedSession, &state.FamilyCode, &state.ConfiguratorUrl, &state.QuoteKey})
            *field = QStringLiteral("<kept>");
        return state;
    }

private slots:
    void reading_data();
    void reading();
    void missingFileOrDirectory();
    void largeFileIsRead();
    void writeBack_data();
    void writeBack();
    void writeBackFailureKeepsTheFile();
};

static const QByteArray fullInsert = "[General]\r\nVersion=3\r\nModeInsert=1\r\n"
                                     "[Utilisateur]\r\nIdentifiant=u42\r\nCodeArtisan=ART7\r\n"
                                     "[Session]\r\nAuthKey=ak0\r\nSession=s0\r\n"
                                     "[Configurateur]\r\nFamille=A7\r\n"
                                     "[Update]\r\nUrl=https://u/x\r\nCleDevis=K9\r\n";

void TestModuleConfig::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("messages");
    // Expected fields: HostVersion, InsertMode, UserId, ArtisanCode, SavedAuthKey, SavedSession,
    // FamilyCode, ConfiguratorUrl, QuoteKey.
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("insert_mode_reads_no_update_section")
        << fullInsert << 0
        << QStringList{"3", "1", "u42", "ART7", "ak0", "s0", "A7", "<kept>", "<kept>"};
    QByteArray update = fullInsert;
    update.replace("ModeInsert=1", "ModeInsert=0");
    QTest::newRow("update_mode_reads_update_section")
        << update << 0
        << QStringList{"3", "0", "u42", "ART7", "ak0", "s0", "A7", "https://u/x", "K9"};
    QByteArray updateWithout = update.left(update.indexOf("[Update]"));
    QTest::newRow("update_mode_without_update_section_empties")
        << updateWithout << 0 << QStringList{"3", "0", "u42", "ART7", "ak0", "s0", "A7", "", ""};
    QTest::newRow("only_general_three_messages")
        << QByteArray("[General]\r\nVersion=2\r\nModeInsert=0\r\n") << 3
        << QStringList{"2", "0", "<kept>", "<kept>", "<kept>", "<kept>", "<kept>", "", ""};
    QTest::newRow("no_general_defaults")
        << QByteArray("[Utilisateur]\r\nIdentifiant=u\r\n[Session]\r\nAuthKey=\r\n"
                      "[Configurateur]\r\nFamille=B0\r\n")
        << 0 << QStringList{"0", "1", "u", "", "", "", "B0", "<kept>", "<kept>"};
    QTest::newRow("empty_version_is_empty_not_default")
        << QByteArray(fullInsert).replace("Version=3", "Version=") << 0
        << QStringList{"", "1", "u42", "ART7", "ak0", "s0", "A7", "<kept>", "<kept>"};
    QTest::newRow("session_header_without_key_is_missing")
        << QByteArray(fullInsert).replace("AuthKey=ak0\r\nSession=s0\r\n", "") << 1
        << QStringList{"3", "1", "u42", "ART7", "<kept>", "<kept>", "A7", "<kept>", "<kept>"};
    QTest::newRow("present_section_with_empty_key_is_configured")
        << QByteArray(fullInsert).replace("Identifiant=u42\r\nCodeArtisan=ART7", "CodeArtisan=")
        << 0 << QStringList{"3", "1", "", "", "ak0", "s0", "A7", "<kept>", "<kept>"};
    QTest::newRow("lower_case_names_found")
        << QByteArray(fullInsert).toLower().replace("a7", "A7") << 0
        << QStringList{"3", "1", "u42", "art7", "ak0", "s0", "A7", "<kept>", "<kept>"};
    QTest::newRow("mode_insert_word_false_is_insert")
        << QByteArray(fullInsert).replace("ModeInsert=1", "ModeInsert=false") << 0
        << QStringList{"3", "1", "u42", "ART7", "ak0", "s0", "A7", "<kept>", "<kept>"};
    QTest::newRow("utf8_bom_before_general")
        << QByteArray("\xEF\xBB\xBF") + fullInsert << 0
        << QStringList{"3", "1", "u42", "ART7", "ak0", "s0", "A7", "<kept>", "<kept>"};
    QTest::newRow("empty_file_three_messages")
        << QByteArray() << 3 << QStringList{"0",      "1",      "<kept>", "<kept>", "<kept>",
                                            "<kept>", "<kept>", "<kept>", "<kept>"};
    QTest::newRow("binary_garbage_three_messages")
        << QByteArray("\x00\x01\xfe\xff[[=]\n\x00", 10) << 3
        << QStringList{"0",      "1",      "<kept>", "<kept>", "<kept>",
                       "<kept>", "<kept>", "<kept>", "<kept>"};
    QTest::newRow("windows1252_accents_and_quotes")
        << QByteArray(fullInsert).replace("Identifiant=u42", "Identifiant=\"Ren\xe9 \"") << 0
        << QStringList{"3", "1", "Ren\u00e9 ", "ART7", "ak0", "s0", "A7", "<kept>", "<kept>"};
}

void TestModuleConfig::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(int, messages);
    QFETCH(QStringList, fields);

    NavigatorState state = markedState();
    QStringList shown;
    const QString path = writeFile(QStringLiteral("config tavrel é.ini"), file);
    const bool notConfigured =
        ReadModuleConfig(state, path, [&](const QString &text) { shown << text; });

    QCOMPARE(shown, QStringList(messages, notConfiguredMessage));
    QCOMPARE(notConfigured, messages > 0);
    const QStringList actual{state.HostVersion, state.InsertMode ? "1" : "0", state.UserId,
                             state.ArtisanCode, state.SavedAuthKey,           state.SavedSession,
                             state.FamilyCode,  state.ConfiguratorUrl,        state.QuoteKey};
    QCOMPARE(actual, fields);
    QCOMPARE(readBytes(path), file); // reading never writes
}

void TestModuleConfig::missingFileOrDirectory()
{
    for (const QString &path : {dir.filePath(QStringLiteral("absent.ini")), dir.path()}) {
        NavigatorState state = markedState();
        QStringList shown;
        QVERIFY(ReadModuleConfig(state, path, [&](const QString &text) { shown << text; }));
        QCOMPARE(shown, QStringList{notConfiguredMessage});
        QCOMPARE(state.HostVersion, QStringLiteral("<kept>"));
        QCOMPARE(state.InsertMode, false);
    }
}

void TestModuleConfig::largeFileIsRead()
{
    // A host file bloated with 50 MB of other keys still reads, sections after it included.
    QByteArray big = "[General]\r\nVersion=3\r\n[Padding]\r\n";
    const QByteArray line = QByteArray(98, 'x') + "\r\n";
    big.reserve(50 * 1024 * 1024 + 1024);
    while (big.size() < 50 * 1024 * 1024)
        big += line;
    big += "[Utilisateur]\r\nIdentifiant=u\r\n[Session]\r\nAuthKey=\r\n[Configurateur]\r\nFamille="
           "C1\r\n";
    NavigatorState state;
    QStringList shown;
    QVERIFY(!ReadModuleConfig(state, writeFile(QStringLiteral("big.ini"), big),
                              [&](const QString &text) { shown << text; }));
    QCOMPARE(shown, QStringList());
    QCOMPARE(state.FamilyCode, QStringLiteral("C1"));
}

void TestModuleConfig::writeBack_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("sessionState");
    QTest::addColumn<QByteArray>("after");

    const QByteArray host =
        "; Cobrelle\r\n[General]\r\nVersion=3\r\n\r\n[Session]\r\nAuthKey=old\r\n"
        "Autre=garde\r\n\r\n[Configurateur]\r\nFamille=A7\r\n";
    QTest::newRow("session_opened_writes_four_keys_in_order_keeping_the_rest")
        << host << int(NavigatorState::SessionOpened)
        << QByteArray("; Cobrelle\r\n[General]\r\nVersion=3\r\n\r\n[Session]\r\nAuthKey=ak\xe9\r\n"
                      "Autre=garde\r\nSession=\r\nCleDevis=Q1\r\n"
                      "Url=https://c/3d/index.php?brand=T&range=R&sessionQuon=\r\n\r\n"
                      "[Configurateur]\r\nFamille=A7\r\n");
    QTest::newRow("no_session_leaves_file_as_it_was")
        << host << int(NavigatorState::NoSession) << host;
    QTest::newRow("missing_session_section_is_added")
        << QByteArray("[General]\r\nVersion=3\r\n") << int(NavigatorState::SessionOpened)
        << QByteArray("[General]\r\nVersion=3\r\n[Session]\r\nAuthKey=ak\xe9\r\nSession=\r\n"
                      "CleDevis=Q1\r\nUrl=https://c/3d/index.php?brand=T&range=R&sessionQuon=\r\n");
}

void TestModuleConfig::writeBack()
{
    QFETCH(QByteArray, before);
    QFETCH(int, sessionState);
    QFETCH(QByteArray, after);

    NavigatorState state;
    state.SessionState = sessionState;
    state.ConfigFilePath = writeFile(QStringLiteral("host config.ini"), before);
    state.CurrentAuthKey = QStringLiteral("ak\u00e9");
    state.CurrentSession = QString();
    state.QuoteKey = QStringLiteral("Q1");
    state.ConfiguratorUrl = QStringLiteral("https://c/3d/index.php?brand=T&range=R&sessionQuon=");
    ModuleConfigWriteBack(state);
    QCOMPARE(readBytes(state.ConfigFilePath), after);
}

void TestModuleConfig::writeBackFailureKeepsTheFile()
{
    NavigatorState state;
    state.SessionState = NavigatorState::SessionOpened;
    state.ConfigFilePath = dir.filePath(QStringLiteral("nowhere.ini"));
    ModuleConfigWriteBack(state); // no file: nothing written, nothing thrown
    QVERIFY(!QFile::exists(state.ConfigFilePath));

    const QByteArray original = "[Session]\r\nAuthKey=a\r\n";
    state.ConfigFilePath = writeFile(QStringLiteral("readonly.ini"), original);
    state.CurrentAuthKey = QStringLiteral("b");
    {
        const FileSizeLimit diskFull(original.size() + 4); // room for some keys, not all four
        QVERIFY_THROWS_EXCEPTION(FileWriteError, ModuleConfigWriteBack(state));
    }
    QCOMPARE(readBytes(state.ConfigFilePath), original); // all four keys or none
}

QTEST_GUILESS_MAIN(TestModuleConfig)
#include "tst_moduleconfig.moc"
