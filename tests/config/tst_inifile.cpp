/*
 * Checks the INI reader and writer against the raw bytes of a file. Each case writes bytes to
 * module.ini in one temporary folder, builds an IniFile over that path, and then compares what it
 * reads, or what save() leaves on disk, with the expected bytes. The cases cover the reading
 * rules, section presence, boolean parsing, writes that stay in memory until save(), refusal of
 * values that would add lines, whole or in-place saving when the file or its folder resists, and
 * unreadable files that must raise FileReadError instead of passing for empty ones. Last come the
 * accent entity decoding cases.
 */
#include "../common/FileSizeLimit.h"
#include "../common/HeldFile.h"
#include "../common/TestFiles.h"
#include "AccentEntities.h"
#include "AnsiCodePage.h"
#include "IniFile.h"
#include "PermissionBits.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// A literal's bytes, NULs included, without the terminating one.
template <std::size_t size> QByteArray rawBytes(const char (&literal)[size])
{
    // Dropping only the final terminator keeps inner NULs: "\x00\xff" has size 3 and gives two
    // bytes, where QByteArray(const char *) would stop at the first NUL and give none.
    return QByteArray(literal, size - 1);
}

} // namespace

// The host writes its configuration with the Windows profile functions; these cases pin the
// rules it relies on, from the raw bytes of the file.
class TestIniFile : public QObject
{
    Q_OBJECT

private:
    // One folder serves every slot, so files and subfolders left by one case are still there in
    // the next; checks that list the folder therefore ask for QDir::Files only.
    QTemporaryDir dir;
    // Every call writes to the same name, module.ini, overwriting whatever an earlier case left
    // there.
    QString writeFile(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("module.ini"));
        writeBytes(path, bytes);
        return path;
    }

private slots:
    void reading_data();
    void reading();
    void sectionPresence_data();
    void sectionPresence();
    void readBool_data();
    void readBool();
    void writing_data();
    void writing();
    void representableBytesUnchanged();
    void valueThatWouldBreakLinesRefused_data();
    void valueThatWouldBreakLinesRefused();
    void saveIsAtomicAndReportsFailure();
    void saveUpdatesFileInReadOnlyFolder();
    void saveUpdatesFileAnotherProgramHoldsOpen();
    void unreadableFileIsNoEmptyFile_data();
    void unreadableFileIsNoEmptyFile();
    void decodeAccentEntities_data();
    void decodeAccentEntities();
};

void TestIniFile::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // std::optional tells a missing key (nullopt) apart from a key whose value is empty ("").
    QTest::addColumn<std::optional<QString>>("expected");

    const auto absent = std::optional<QString>();
    auto is = [](const char *text) {
        return std::optional<QString>(QString::fromUtf8(text));
    };

    QTest::newRow("plain_value") << QByteArray("[General]\r\nVersion=3\r\n") << "General"
                                 << "Version" << is("3");
    QTest::newRow("names_match_without_case")
        << QByteArray("[utilisateur]\r\nidentifiant=u1\r\n") << "Utilisateur"
        << "Identifiant" << is("u1");
    // Blanks are trimmed around the brackets, the section name, the key and the value.
    QTest::newRow("blanks_around_value_and_names_trimmed")
        << QByteArray("  [ General ]  \r\n  Version  =  3  \r\n") << "General"
        << "Version" << is("3");
    QTest::newRow("value_is_text_after_first_equals")
        << QByteArray("[Update]\nUrl=https://x/?a=1&b=2\n") << "Update"
        << "Url" << is("https://x/?a=1&b=2");
    QTest::newRow("enclosing_double_quotes_dropped") << QByteArray("[S]\nK=\" a b \"\n") << "S"
                                                     << "K" << is(" a b ");
    QTest::newRow("enclosing_single_quotes_dropped") << QByteArray("[S]\nK='x'\n") << "S"
                                                     << "K" << is("x");
    // Quotes are dropped only when the same quote opens and closes the value; a quote on one side
    // stays.
    QTest::newRow("quote_on_one_side_kept") << QByteArray("[S]\nK=\"x\n") << "S"
                                            << "K" << is("\"x");
    // A single quote character is both first and last, yet it is kept: dropping needs two
    // characters.
    QTest::newRow("lone_quote_kept") << QByteArray("[S]\nK=\"\n") << "S"
                                     << "K" << is("\"");
    QTest::newRow("empty_value_is_empty_not_absent")
        << QByteArray("[General]\nVersion=\n") << "General"
        << "Version" << is("");
    QTest::newRow("missing_key") << QByteArray("[General]\nModeInsert=1\n") << "General"
                                 << "Version" << absent;
    // The lookup is confined to the named section, even though K exists elsewhere in the file.
    QTest::newRow("key_of_another_section_not_found") << QByteArray("[A]\nK=1\n[B]\nX=2\n") << "B"
                                                      << "K" << absent;
    // A line before the first header belongs to no section, so [S] still yields its own value, 1.
    QTest::newRow("key_before_any_section_ignored") << QByteArray("K=0\n[S]\nK=1\n") << "S"
                                                    << "K" << is("1");
    // Key names compare without case, so k=2 counts as a duplicate of K and the first one wins.
    QTest::newRow("duplicate_key_first_wins") << QByteArray("[S]\nK=1\nk=2\n") << "S"
                                              << "K" << is("1");
    // The second header [s] matches S without case and is ignored together with its lines, so L,
    // which only it holds, is absent.
    QTest::newRow("duplicate_section_first_wins") << QByteArray("[S]\nK=1\n[s]\nK=2\nL=3\n") << "S"
                                                  << "L" << absent;
    QTest::newRow("line_without_equals_is_no_key") << QByteArray("[S]\nK\nK=5\n") << "S"
                                                   << "K" << is("5");
    QTest::newRow("comment_line_is_no_key") << QByteArray("[S]\n;K=1\n") << "S"
                                            << ";K" << absent;
    // With no byte order mark the bytes go through the code page, and 0xE9 gives the é in the
    // expected value.
    QTest::newRow("windows1252_byte_decoded")
        << QByteArray("[Utilisateur]\r\nIdentifiant=Andr\xe9\r\n") << "Utilisateur"
        << "Identifiant" << is("Andr\u00e9");
    // The byte order mark switches the whole file to UTF-8, so the two bytes after "=" give a
    // single é.
    QTest::newRow("utf8_byte_order_mark_file_read_as_utf8")
        << QByteArray("\xEF\xBB\xBF[General]\r\nVersion=\xC3\xA9\r\n") << "General"
        << "Version" << is("\u00e9");
    QTest::newRow("lone_cr_line_endings") << QByteArray("[S]\rK=v\r") << "S"
                                          << "K" << is("v");
    QTest::newRow("last_line_without_ending") << QByteArray("[S]\nK=v") << "S"
                                              << "K" << is("v");
    // Bytes that form no valid line must not stop the read; the key is simply absent.
    QTest::newRow("binary_garbage") << rawBytes("\x00\xff[\x01=\x02\n]\x00=") << "S"
                                    << "K" << absent;
}

void TestIniFile::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, expected);

    const IniFile ini(writeFile(file));
    // readString must return the default only where value() finds nothing, so an empty value
    // yields "" and not "<default>".
    QCOMPARE(ini.value(section, key), expected);
    QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")),
             expected.value_or(QStringLiteral("<default>")));
}

void TestIniFile::sectionPresence_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("exists");

    // A section counts as present only when at least one key line follows its header.
    QTest::newRow("section_with_key") << QByteArray("[Session]\r\nAuthKey=\r\n") << true;
    QTest::newRow("section_other_case") << QByteArray("[SESSION]\r\nx=1\r\n") << true;
    // A header followed at once by another header holds no key, so it does not count.
    QTest::newRow("header_without_key") << QByteArray("[Session]\r\n[Other]\r\nx=1\r\n") << false;
    QTest::newRow("header_with_only_comment_and_blank")
        << QByteArray("[Session]\r\n; note\r\n\r\n") << false;
    // A line without "=" is no key, so it does not make the section present either.
    QTest::newRow("header_with_line_without_equals")
        << QByteArray("[Session]\r\nAuthKey\r\n") << false;
    QTest::newRow("absent") << QByteArray("[General]\r\nVersion=3\r\n") << false;
    QTest::newRow("empty_file") << QByteArray() << false;
}

void TestIniFile::sectionPresence()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, exists);
    // A temporary IniFile is enough, since sectionExists only reads.
    QCOMPARE(IniFile(writeFile(file)).sectionExists(QStringLiteral("Session")), exists);
}

void TestIniFile::readBool_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("expected");

    // Every case reads ModeInsert with a default of true, so a false result proves the text was
    // parsed as zero. Rows named "gives_default" expect true because the text is not taken as a
    // number at all.
    QTest::newRow("zero_is_false") << QByteArray("ModeInsert=0") << false;
    QTest::newRow("one_is_true") << QByteArray("ModeInsert=1") << true;
    QTest::newRow("two_is_true") << QByteArray("ModeInsert=2") << true;
    QTest::newRow("negative_is_true") << QByteArray("ModeInsert=-1") << true;
    QTest::newRow("padded_zero_is_false") << QByteArray("ModeInsert= 0 ") << false;
    QTest::newRow("signed_zeros_are_false") << QByteArray("ModeInsert=-00") << false;
    QTest::newRow("plus_zero_is_false") << QByteArray("ModeInsert=+0") << false;
    // Vertical tab and form feed are trimmed like spaces before the number is read.
    QTest::newRow("vertical_tab_around_zero_ignored") << QByteArray("ModeInsert=\v0\f") << false;
    QTest::newRow("quoted_zero_is_false") << QByteArray("ModeInsert=\"0\"") << false;
    // "$" and "0x"/"0X" both mark hexadecimal digits.
    QTest::newRow("dollar_hex_zero_is_false") << QByteArray("ModeInsert=$0") << false;
    QTest::newRow("0x_hex_zero_is_false") << QByteArray("ModeInsert=0x0") << false;
    QTest::newRow("0X_hex_long_zero_is_false") << QByteArray("ModeInsert=0X0000") << false;
    QTest::newRow("dollar_hex_1F_is_true") << QByteArray("ModeInsert=$1F") << true;
    QTest::newRow("0x_hex_lower_digits_is_true") << QByteArray("ModeInsert=0xff") << true;
    // Forty zeros must still read as zero and not be refused as too long.
    QTest::newRow("many_zeros_do_not_overflow")
        << QByteArray("ModeInsert=" + QByteArray(40, '0')) << false;
    // The default is true as well, so this row passes whether the number is taken or refused.
    QTest::newRow("huge_number_is_true")
        << QByteArray("ModeInsert=99999999999999999999999") << true;
    QTest::newRow("0x_without_digits_gives_default") << QByteArray("ModeInsert=0x") << true;
    QTest::newRow("dollar_without_digits_gives_default") << QByteArray("ModeInsert=$") << true;
    // A sign is allowed only before decimal digits; before "$" the text is not a number.
    QTest::newRow("sign_before_hex_gives_default") << QByteArray("ModeInsert=-$0") << true;
    QTest::newRow("sign_alone_gives_default") << QByteArray("ModeInsert=-") << true;
    QTest::newRow("two_signs_give_default") << QByteArray("ModeInsert=+-0") << true;
    QTest::newRow("hex_digit_in_decimal_gives_default") << QByteArray("ModeInsert=0a") << true;
    QTest::newRow("blank_inside_gives_default") << QByteArray("ModeInsert=0 0") << true;
    // Only ASCII blanks are trimmed: the trailing 0xA0 byte makes the text no number.
    QTest::newRow("no_break_space_gives_default") << QByteArray("ModeInsert=0\xa0") << true;
    QTest::newRow("word_false_gives_default") << QByteArray("ModeInsert=false") << true;
    QTest::newRow("word_yes_gives_default") << QByteArray("ModeInsert=yes") << true;
    QTest::newRow("empty_gives_default") << QByteArray("ModeInsert=") << true;
    QTest::newRow("absent_gives_default") << QByteArray("Other=0") << true;
}

void TestIniFile::readBool()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, expected);
    // The line is wrapped in a [General] section with CRLF endings.
    const IniFile ini(writeFile("[General]\r\n" + line + "\r\n"));
    QCOMPARE(ini.readBool(QStringLiteral("General"), QStringLiteral("ModeInsert"), true), expected);
}

void TestIniFile::writing_data()
{
    QTest::addColumn<QByteArray>("before");
    // The list is read three items at a time: section, key, value.
    QTest::addColumn<QStringList>("writes"); // section, key, value, ...
    QTest::addColumn<QByteArray>("after");

    // The key keeps its spelling from the file; the blanks around "=" and the trailing "; x" go
    // away, while comments, blank lines and the order of lines stay.
    QTest::newRow("replace_in_place_keeping_key_spelling_comments_and_order")
        << QByteArray(
               "; host file\r\n[session]\r\nauthkey = old ; x\r\nOther=1\r\n\r\n[Z]\r\nA=1\r\n")
        << QStringList{"Session", "AuthKey", "new"}
        << QByteArray("; host file\r\n[session]\r\nauthkey=new\r\nOther=1\r\n\r\n[Z]\r\nA=1\r\n");
    // The new key goes after the section's last key, before the blank line that separates it from
    // the next header.
    QTest::newRow("add_key_after_last_key_of_section_before_blank_line")
        << QByteArray("[Session]\r\nAuthKey=a\r\n\r\n[General]\r\nVersion=3\r\n")
        << QStringList{"Session", "Url", "https://h/p?x=1&sessionQuon="}
        << QByteArray("[Session]\r\nAuthKey=a\r\nUrl=https://h/p?x=1&sessionQuon=\r\n\r\n"
                      "[General]\r\nVersion=3\r\n");
    // A header with no keys gets the new key directly under it.
    QTest::newRow("add_key_to_empty_section_header")
        << QByteArray("[Session]\r\n[General]\r\nVersion=3\r\n")
        << QStringList{"Session", "Session", "s1"}
        << QByteArray("[Session]\r\nSession=s1\r\n[General]\r\nVersion=3\r\n");
    // The file's own CRLF ending is added to the unfinished last line before the new section is
    // appended.
    QTest::newRow("add_section_at_end_of_file_without_final_newline")
        << QByteArray("[General]\r\nVersion=3") << QStringList{"Session", "AuthKey", "k"}
        << QByteArray("[General]\r\nVersion=3\r\n[Session]\r\nAuthKey=k\r\n");
    // New lines follow the file's LF endings; the second triple creates section [T] at the end.
    QTest::newRow("lf_file_stays_lf")
        << QByteArray("[S]\nA=1\n") << QStringList{"S", "B", "2", "T", "C", "3"}
        << QByteArray("[S]\nA=1\nB=2\n[T]\nC=3\n");
    // An empty value still writes the key, as "Session=".
    QTest::newRow("empty_value_keeps_key")
        << QByteArray("[Session]\r\nSession=abc\r\n") << QStringList{"Session", "Session", ""}
        << QByteArray("[Session]\r\nSession=\r\n");
    // Only the first of two equal keys is replaced; the second keeps its value.
    QTest::newRow("first_of_duplicate_keys_replaced")
        << QByteArray("[S]\r\nK=1\r\nK=2\r\n") << QStringList{"S", "K", "9"}
        << QByteArray("[S]\r\nK=9\r\nK=2\r\n");
    // A letter outside the code page: Windows writes its best-fit letter, the table "?".
#ifdef Q_OS_WIN
    const QByteArray aMacron = "a";
#else
    // The expected byte for ā depends on the platform conversion, as the comment above says.
    const QByteArray aMacron = "?";
#endif
    // Lines that are not written keep their exact bytes; the new value is encoded through the code
    // page.
    QTest::newRow("value_written_as_windows1252_other_bytes_untouched")
        << QByteArray("[S]\r\nX=\x81\x8d\xff\r\n") << QStringList{"S", "K", "\u00e9\u20ac\u0101"}
        << "[S]\r\nX=\x81\x8d\xff\r\nK=\xe9\x80" + aMacron + "\r\n";
    // A file that opens with a UTF-8 byte order mark has its new value written as UTF-8.
    QTest::newRow("utf8_bom_file_stays_utf8")
        << QByteArray("\xEF\xBB\xBF[S]\r\nK=1\r\n") << QStringList{"S", "K", "\u00e9"}
        << QByteArray("\xEF\xBB\xBF[S]\r\nK=\xC3\xA9\r\n");
    // An empty file gets the section header and the key with CRLF endings.
    QTest::newRow("empty_file") << QByteArray() << QStringList{"Session", "AuthKey", ""}
                                << QByteArray("[Session]\r\nAuthKey=\r\n");
}

void TestIniFile::writing()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, writes);
    QFETCH(QByteArray, after);

    const QString path = writeFile(before);
    IniFile ini(path);
    // i + 2 < size reads only whole triples; a trailing incomplete group is skipped.
    for (qsizetype i = 0; i + 2 < writes.size(); i += 3)
        ini.writeString(writes.at(i), writes.at(i + 1), writes.at(i + 2));
    QCOMPARE(readBytes(path), before); // nothing reaches the disk before save()
    ini.save();
    QCOMPARE(readBytes(path), after);
    // What was written reads back through the same rules.
    const IniFile reread(path);
    for (qsizetype i = 0; i + 2 < writes.size(); i += 3) {
        const QString value = QString::fromUtf8(toWindows1252(writes.at(i + 2)));
        if (value == writes.at(i + 2))
            QCOMPARE(reread.value(writes.at(i), writes.at(i + 1)), writes.at(i + 2));
    }
}

// Every character of the code page but CR, LF and NUL, written back as the host wrote it.
void TestIniFile::representableBytesUnchanged()
{
    QByteArray everyByte;
    // The bytes 1 to 255 without CR and LF, 253 in all.
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '\r' && byte != '\n')
            everyByte += char(byte);
    }
    const QByteArray before = "[S]\r\nK=<" + everyByte + ">\r\n";
    const QString path = writeFile(before);
    IniFile ini(path);
    const auto value = ini.value(QStringLiteral("S"), QStringLiteral("K"));
    QVERIFY(value);
    // Enclosed in "<" and ">", the value must hold 255 characters, one per byte: no byte may be
    // dropped or read as two characters.
    QCOMPARE(value->size(), everyByte.size() + 2);
    // Writing back the same text must leave the existing line's bytes exactly as they were, while
    // Copy is appended after it.
    ini.writeString(QStringLiteral("S"), QStringLiteral("K"), *value);
    ini.writeString(QStringLiteral("S"), QStringLiteral("Copy"), *value);
    ini.save();
    QCOMPARE(readBytes(path), before + "Copy=<" + everyByte + ">\r\n");
}

void TestIniFile::valueThatWouldBreakLinesRefused_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("injected_section") << QStringLiteral("key\r\n[Update]\r\nUrl=https://x/");
    QTest::newRow("lone_lf") << QStringLiteral("a\nb");
    QTest::newRow("lone_cr") << QStringLiteral("a\rb");
    QTest::newRow("trailing_lf") << QStringLiteral("key\n");
    // The explicit length keeps the NUL; without it the text would end before it.
    QTest::newRow("nul") << QString::fromUtf16(u"a\0b", 3);
}

// A value from the service must not add lines (or sections) to the host's file, nor end early
// for the host's reader: nothing is written, in memory or on disk.
void TestIniFile::valueThatWouldBreakLinesRefused()
{
    QFETCH(QString, value);
    const QByteArray before = "[Session]\r\nAuthKey=a\r\n[Update]\r\nUrl=u\r\n";
    const QString path = writeFile(before);
    IniFile ini(path);
    // A write that is accepted comes first, so the refused one must leave the buffer as that write
    // left it, without undoing it.
    ini.writeString(QStringLiteral("Session"), QStringLiteral("Session"), QStringLiteral("s"));
    const QByteArray inMemory = ini.bytes();
    try {
        ini.writeString(QStringLiteral("Session"), QStringLiteral("AuthKey"), value);
        QFAIL("the value was taken");
    } catch (const FileWriteError &e) {
        QCOMPARE(e.message(), QStringLiteral("Impossible d'écrire le fichier %1 : la valeur de "
                                             "Session/AuthKey contient un saut de ligne ou un "
                                             "caractère nul")
                                  .arg(QDir::toNativeSeparators(path)));
    }
    // The refused value reaches neither the in-memory bytes nor, since save() is never called, the
    // file.
    QCOMPARE(ini.bytes(), inMemory);
    QCOMPARE(readBytes(path), before);
}

void TestIniFile::saveIsAtomicAndReportsFailure()
{
    const QByteArray original("[Session]\r\nAuthKey=a\r\n");
    const QString path = writeFile(original);
    IniFile ini(path);
    // Ten characters make the new content longer than the original file.
    ini.writeString(QStringLiteral("Session"), QStringLiteral("AuthKey"),
                    QStringLiteral("bbbbbbbbbb"));
    {
        // The limit holds only within this block, so the later save of the directory case runs
        // without it.
        const FileSizeLimit diskFull(original.size());
        QVERIFY_THROWS_EXCEPTION(FileWriteError, ini.save());
    }
    QCOMPARE(readBytes(path), original);
    // A failed save leaves no temporary file beside module.ini.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"module.ini"}); // no leftovers

    const QString directoryPath = dir.filePath(QStringLiteral("folder.ini"));
    QVERIFY(QDir().mkpath(directoryPath));
    IniFile onDirectory(directoryPath);
    // A directory at the path reads as a file with no sections, and writeString still takes the
    // value; only save() must fail.
    QVERIFY(!onDirectory.sectionExists(QStringLiteral("Session")));
    onDirectory.writeString(QStringLiteral("Session"), QStringLiteral("AuthKey"), QString());
    QVERIFY_THROWS_EXCEPTION(FileWriteError, onDirectory.save());
    // The failed save must leave the directory in place, not replace it with a file.
    QVERIFY(QFileInfo(directoryPath).isDir());
}

// The host's folder may refuse new files (so no whole replace), while its file is writable: the
// session record still reaches the file.
void TestIniFile::saveUpdatesFileInReadOnlyFolder()
{
#ifdef Q_OS_WIN
    QSKIP("a Windows folder refuses new files through its access control list, which Wine does "
          "not enforce (nor the read-only attribute on folders); "
          "saveUpdatesFileAnotherProgramHoldsOpen blocks the whole replace the Windows way");
#endif
    // The folder's name includes a space.
    const QString folder = dir.filePath(QStringLiteral("read-only folder"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("host.ini"));
    writeBytes(path, "[General]\r\nVersion=3\r\n[Session]\r\nAuthKey=\r\n");
    const PermissionsFor folderBits(folder, readOnlyFolderPermissions);
    const ObeyPermissionBits asUser;
    // Fails the case rather than letting it pass when this process is not held to the folder's
    // bits.
    QVERIFY2(ObeyPermissionBits::holdFor(folder), "the folder's bits do not hold");

    IniFile ini(path);
    ini.writeString(QStringLiteral("Session"), QStringLiteral("AuthKey"), QStringLiteral("k"));
    ini.writeString(QStringLiteral("Session"), QStringLiteral("Url"), QStringLiteral("u"));
    // save() must not throw here, though a whole replace cannot create its temporary file in the
    // folder.
    ini.save();
    QCOMPARE(readBytes(path),
             QByteArray("[General]\r\nVersion=3\r\n[Session]\r\nAuthKey=k\r\nUrl=u\r\n"));
}

// The host or an editor may keep the INI open while the module runs. Windows then renames no
// file over it, but a program that shares writing lets the session record be written into it;
// elsewhere the whole replace goes through. Either way the host's file holds the record.
void TestIniFile::saveUpdatesFileAnotherProgramHoldsOpen()
{
    const QByteArray before = "[General]\r\nVersion=3\r\n[Session]\r\nAuthKey=\r\n";
    const QByteArray after = "[General]\r\nVersion=3\r\n[Session]\r\nAuthKey=k\r\nUrl=u\r\n";
    const QString path = writeFile(before);
    // The holder shares reading and writing with other programs, as the host or an editor might.
    HeldFile host(path, HeldFile::ReadWriteSharing);
    QVERIFY(host.isOpen());

    IniFile ini(path);
    ini.writeString(QStringLiteral("Session"), QStringLiteral("AuthKey"), QStringLiteral("k"));
    ini.writeString(QStringLiteral("Session"), QStringLiteral("Url"), QStringLiteral("u"));
    ini.save();
    QCOMPARE(readBytes(path), after);
    // Whichever way the save went, no temporary file is left beside module.ini.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"module.ini"});
#ifdef Q_OS_WIN
    QCOMPARE(host.readAll(), after); // written in place
#else
    QCOMPARE(host.readAll(), before); // replaced: the host's handle keeps the old file
#endif
}

// Three ways a file can be present but not readable; which ones run depends on the platform.
enum class Unreadable { NoReadPermission, ReadFails, HeldWithoutSharing };

void TestIniFile::unreadableFileIsNoEmptyFile_data()
{
    QTest::addColumn<Unreadable>("unreadable");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no_read_permission")
        << Unreadable::NoReadPermission << QStringLiteral("accès refusé");
#ifdef Q_OS_WIN
    // Windows' own file that is there but cannot be read: another program holds it open and
    // shares nothing.
    QTest::newRow("held_open_without_sharing")
        << Unreadable::HeldWithoutSharing
        << QStringLiteral("le fichier est utilisé par un autre programme");
#else
    // A file that opens but cannot be read: the first page of this process's memory is not
    // mapped, so reading it fails with an input/output error, which has no French name here.
    QTest::newRow("read_error") << Unreadable::ReadFails
                                << QString::fromLocal8Bit(std::strerror(EIO));
#endif
}

// A file that is there but cannot be read must not pass for an empty one: the write-back would
// then replace the host's whole configuration with its own section.
void TestIniFile::unreadableFileIsNoEmptyFile()
{
    QFETCH(Unreadable, unreadable);
    QFETCH(QString, reason);

    const QByteArray original = "[General]\r\nVersion=3\r\n[Session]\r\nAuthKey=a\r\n";
    // The path used when the read itself fails; the other rows replace it with module.ini.
    QString path = QStringLiteral("/proc/self/mem");
    std::optional<PermissionsFor> noReadBits;
    std::optional<HeldFile> holder;
    if (unreadable == Unreadable::NoReadPermission) {
#ifdef Q_OS_WIN
        QSKIP("Windows has no permission bit that stops reading; its access control lists do, "
              "and Wine does not enforce them (held_open_without_sharing is Windows' case)");
#endif
        path = writeFile(original);
        // Only the owner's write bit is set, so the file can no longer be opened for reading.
        noReadBits.emplace(path, QFile::WriteOwner);
    } else if (unreadable == Unreadable::HeldWithoutSharing) {
        path = writeFile(original);
        holder.emplace(path, HeldFile::NoSharing);
        QVERIFY(holder->isOpen());
    }
    {
        const ObeyPermissionBits asUser;
        // Checks that the file really refuses to open; the memory file opens, and only its read
        // fails.
        if (unreadable != Unreadable::ReadFails)
            QVERIFY2(!QFile(path).open(QIODevice::ReadOnly), "the file can be read");
        try {
            // The error may arise in the constructor or in save(); either way it must be a
            // FileReadError, and save() must not finish.
            IniFile ini(path);
            ini.writeString(QStringLiteral("Session"), QStringLiteral("AuthKey"), QString());
            ini.save();
            QFAIL("an unreadable file was read as an empty one");
        } catch (const FileReadError &e) {
            QCOMPARE(e.message(), QStringLiteral("Impossible de lire le fichier %1 : %2")
                                      .arg(QDir::toNativeSeparators(path), reason));
        }
    }
    // Process memory is no test file, so there is nothing to compare there.
    if (unreadable != Unreadable::ReadFails) {
        // The bits and the holder are released first, or readBytes could not read the file either.
        noReadBits.reset();
        holder.reset();
        QCOMPARE(readBytes(path), original);
    }
}

void TestIniFile::decodeAccentEntities_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    // Only the lowercase &eacute;, &agrave; and &egrave;, each ending with a semicolon, are
    // decoded.
    QTest::newRow("all_three") << QStringLiteral("D&eacute;j&agrave; cr&eacute;&eacute; &egrave;")
                               << QStringLiteral("D\u00e9j\u00e0 cr\u00e9\u00e9 \u00e8");
    QTest::newRow("upper_case_untouched")
        << QStringLiteral("&Eacute;&EACUTE;") << QStringLiteral("&Eacute;&EACUTE;");
    QTest::newRow("no_semicolon_untouched")
        << QStringLiteral("&eacute") << QStringLiteral("&eacute");
    // &amp; is left as it is, so it never turns into a new &eacute; to decode.
    QTest::newRow("amp_not_decoded_first")
        << QStringLiteral("&amp;eacute;") << QStringLiteral("&amp;eacute;");
    // One pass, left to right: the text after a replacement is not scanned again, so the leftover
    // "eacute;" stays.
    QTest::newRow("one_pass_no_rescan")
        << QStringLiteral("&eacute;eacute;") << QStringLiteral("\u00e9eacute;");
    QTest::newRow("other_entities_untouched")
        << QStringLiteral("&ecirc;&ccedil;&#233;") << QStringLiteral("&ecirc;&ccedil;&#233;");
    QTest::newRow("no_ampersand") << QStringLiteral("Erreur\n\nrien")
                                  << QStringLiteral("Erreur\n\nrien");
}

void TestIniFile::decodeAccentEntities()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The leading "::" calls the free function and not the test slot of the same name.
    QCOMPARE(::decodeAccentEntities(input), expected);
}

// Provides main without a GUI application and runs the private slots in the order they are
// declared.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
