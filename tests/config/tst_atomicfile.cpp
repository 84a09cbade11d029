#include "../common/FileSizeLimit.h"
#include "../common/HeldFile.h"
#include "../common/TestFiles.h"
#include "AtomicFile.h"
#include "PermissionBits.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

// Replacing a file the host reads: whole or not at all, and where the file's place refuses a
// whole replace, in place when the caller accepts it. The failure text names the file and why.
class TestAtomicFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    const QByteArray original = "old content, longer than the new one\r\n";
    const QByteArray replacement = "new content\r\n";

    QString folderWith(const QString &name, const QByteArray &bytes)
    {
        const QString folder = dir.filePath(name);
        QDir().mkpath(folder);
        writeBytes(QDir(folder).filePath(QStringLiteral("host.ini")), bytes);
        return folder;
    }
    static QString fileIn(const QString &folder)
    {
        return QDir(folder).filePath(QStringLiteral("host.ini"));
    }

private slots:
    void replacesWholeFile();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void fileHeldOpen_data();
    void fileHeldOpen();
    void diskFullNeverWritesInPlace_data();
    void diskFullNeverWritesInPlace();
    void failedInPlaceWriteIsReported();
    void failureNamesFileAndReason_data();
    void failureNamesFileAndReason();
    void movesCompleteFileOverItsName_data();
    void movesCompleteFileOverItsName();
    void renameWaitsForABriefHold_data();
    void renameWaitsForABriefHold();
};

void TestAtomicFile::replacesWholeFile()
{
    const QString folder = folderWith(QStringLiteral("plain"), original);
    replaceFileAtomically(fileIn(folder), replacement);
    QCOMPARE(readBytes(fileIn(folder)), replacement);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"host.ini"});
}

void TestAtomicFile::readOnlyFolder_data()
{
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<WhenReplaceBlocked>("whenBlocked");
    QTest::addColumn<bool>("updated");

    QTest::newRow("in_place_updates_writable_file")
        << true << WhenReplaceBlocked::WriteInPlace << true;
    QTest::newRow("atomic_only_refuses") << true << WhenReplaceBlocked::Fail << false;
    QTest::newRow("in_place_refused_for_read_only_file")
        << false << WhenReplaceBlocked::WriteInPlace << false;
}

// A folder the user may not create files in: the temporary file of a whole replace cannot be
// made there, while the file itself may still be writable.
void TestAtomicFile::readOnlyFolder()
{
#ifdef Q_OS_WIN
    QSKIP("a Windows folder refuses new files through its access control list, which Wine does "
          "not enforce (nor the read-only attribute on folders); fileHeldOpen blocks the whole "
          "replace the Windows way");
#endif
    QFETCH(bool, fileWritable);
    QFETCH(WhenReplaceBlocked, whenBlocked);
    QFETCH(bool, updated);

    const QString folder = folderWith(QString::fromLatin1(QTest::currentDataTag()), original);
    const QString path = fileIn(folder);
    std::optional<PermissionsFor> fileBits;
    if (!fileWritable)
        fileBits.emplace(path, readOnlyFilePermissions);
    const PermissionsFor folderBits(folder, readOnlyFolderPermissions);
    std::optional<QString> error;
    {
        const ObeyPermissionBits asUser;
        QVERIFY2(ObeyPermissionBits::holdFor(folder), "the folder's bits do not hold");
        try {
            replaceFileAtomically(path, replacement, whenBlocked);
        } catch (const FileWriteError &e) {
            error = e.message();
        }
    }
    QCOMPARE(readBytes(path), updated ? replacement : original);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"host.ini"});
    if (updated) {
        QVERIFY(!error);
    } else {
        QVERIFY(error);
        QCOMPARE(*error, QStringLiteral("Impossible d'écrire le fichier %1 : accès refusé")
                             .arg(QDir::toNativeSeparators(path)));
    }
}

void TestAtomicFile::fileHeldOpen_data()
{
    QTest::addColumn<WhenReplaceBlocked>("whenBlocked");
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<QString>("reason"); // empty where the file is updated

    // Windows renames no file over one that another program holds open without delete sharing,
    // while that program lets others write into the file. Elsewhere the rename goes through
    // whatever holds the file, and the holder keeps reading the old content.
#ifdef Q_OS_WIN
    QTest::newRow("in_place_updates_the_held_file")
        << WhenReplaceBlocked::WriteInPlace << true << QString();
    // Windows reports the refused rename as an access denied, as for a read-only file.
    QTest::newRow("atomic_only_refuses") << WhenReplaceBlocked::Fail << true << "accès refusé";
    QTest::newRow("in_place_refused_for_read_only_file")
        << WhenReplaceBlocked::WriteInPlace << false << "accès refusé";
#else
    QTest::newRow("in_place_allowed_replaces_whole")
        << WhenReplaceBlocked::WriteInPlace << true << QString();
    QTest::newRow("atomic_only_replaces_whole") << WhenReplaceBlocked::Fail << true << QString();
#endif
}

void TestAtomicFile::fileHeldOpen()
{
    QFETCH(WhenReplaceBlocked, whenBlocked);
    QFETCH(bool, fileWritable);
    QFETCH(QString, reason);

    const QString folder = folderWith(QStringLiteral("held-") + QTest::currentDataTag(), original);
    const QString path = fileIn(folder);
    std::optional<PermissionsFor> fileBits;
    if (!fileWritable) {
        fileBits.emplace(path, readOnlyFilePermissions);
        if (QFile(path).open(QIODevice::WriteOnly | QIODevice::Append))
            QSKIP("the read-only attribute does not hold here (Wine running as root writes "
                  "through it; Windows refuses the write)");
    }
    HeldFile holder(path, HeldFile::ReadWriteSharing);
    QVERIFY(holder.isOpen());
    std::optional<QString> error;
    try {
        replaceFileAtomically(path, replacement, whenBlocked);
    } catch (const FileWriteError &e) {
        error = e.message();
    }
    const bool updated = reason.isEmpty();
    QCOMPARE(error.value_or(QString()),
             updated ? QString()
                     : QStringLiteral("Impossible d'écrire le fichier %1 : %2")
                           .arg(QDir::toNativeSeparators(path), reason));
    QCOMPARE(readBytes(path), updated ? replacement : original);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"host.ini"});
#ifdef Q_OS_WIN
    QCOMPARE(holder.readAll(), updated ? replacement : original); // written into the same file
#else
    QCOMPARE(holder.readAll(), original); // the holder's file was replaced, not written into
#endif
}

void TestAtomicFile::diskFullNeverWritesInPlace_data()
{
    QTest::addColumn<WhenReplaceBlocked>("whenBlocked");
    QTest::newRow("atomic_only") << WhenReplaceBlocked::Fail;
    QTest::newRow("in_place_allowed") << WhenReplaceBlocked::WriteInPlace;
}

// Where the disk refuses the bytes, an in-place write would cut the file: the old one stays.
void TestAtomicFile::diskFullNeverWritesInPlace()
{
    QFETCH(WhenReplaceBlocked, whenBlocked);
    const QByteArray longer(original.size() * 2, 'x'); // its head must differ from the old file
    const QString path =
        fileIn(folderWith(QStringLiteral("full") + QTest::currentDataTag(), original));
    {
        const FileSizeLimit diskFull(original.size());
        QVERIFY_THROWS_EXCEPTION(FileWriteError, replaceFileAtomically(path, longer, whenBlocked));
    }
    QCOMPARE(readBytes(path), original);
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{"host.ini"});
}

// The in-place write is the last resort; when it fails too, the caller must hear of it.
void TestAtomicFile::failedInPlaceWriteIsReported()
{
#ifdef Q_OS_WIN
    QSKIP("on Windows only a folder's access control list or a byte-range lock on the file can "
          "fail the whole replace without failing its temporary file's write too, and Wine "
          "enforces neither; fileHeldOpen's read-only row shows a refused in-place write");
#endif
    const QString folder = folderWith(QStringLiteral("cut"), original);
    const QString path = fileIn(folder);
    const PermissionsFor folderBits(folder, readOnlyFolderPermissions);
    const ObeyPermissionBits asUser;
    QVERIFY2(ObeyPermissionBits::holdFor(folder), "the folder's bits do not hold");
    const FileSizeLimit diskFull(4);
    try {
        replaceFileAtomically(path, replacement, WhenReplaceBlocked::WriteInPlace);
        QFAIL("a cut in-place write was taken for a success");
    } catch (const FileWriteError &e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Impossible d'écrire le fichier %1 : le fichier dépasse la taille "
                                "permise")
                     .arg(QDir::toNativeSeparators(path)));
    }
}

void TestAtomicFile::failureNamesFileAndReason_data()
{
    QTest::addColumn<QString>("path"); // relative to the test folder; "" stays empty
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder_missing") << "missing/host.ini"
                                    << "le dossier <test-dir>/missing n'existe pas";
    QTest::newRow("path_is_a_folder") << "a-folder"
                                      << "c'est un dossier, pas un fichier";
    QTest::newRow("path_is_a_pipe") << "a-pipe"
                                    << "ce n'est pas un fichier ordinaire";
    QTest::newRow("no_path") << ""
                             << "aucun nom de fichier n'est donné";
}

void TestAtomicFile::failureNamesFileAndReason()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);

#ifdef Q_OS_WIN
    if (path == "a-pipe")
        QSKIP("a Windows folder holds no pipe or device, only files and folders");
#endif
    QDir().mkpath(dir.filePath(QStringLiteral("a-folder")));
#ifndef Q_OS_WIN
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("a-pipe")));
    if (!QFileInfo::exists(dir.filePath(QStringLiteral("a-pipe"))))
        QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
#endif
    if (!path.isEmpty())
        path = dir.filePath(path);

    try {
        replaceFileAtomically(path, replacement, WhenReplaceBlocked::WriteInPlace);
        QFAIL("no failure reported");
    } catch (const FileWriteError &e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Impossible d'écrire le fichier %1 : %2")
                     .arg(QDir::toNativeSeparators(path),
                          QDir::toNativeSeparators(reason.replace("<test-dir>", dir.path()))));
    }
    // Nothing was put in the place of what is there.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("a-folder"))).isDir());
#ifndef Q_OS_WIN
    struct stat status;
    QCOMPARE(stat(pipe.constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
#endif
}

void TestAtomicFile::movesCompleteFileOverItsName_data()
{
    QTest::addColumn<int>("depth"); // folders of 40 characters below the test folder

    QTest::newRow("short_path") << 0;
    // Beyond the 260 characters Win32 takes in the plain form of a path.
    QTest::newRow("path_beyond_260_characters") << 8;
}

// The PDF is received beside its place and moved over it whole when complete.
void TestAtomicFile::movesCompleteFileOverItsName()
{
    QFETCH(int, depth);
    QString folder = dir.filePath(QStringLiteral("move"));
    for (int i = 0; i < depth; ++i)
        folder += QStringLiteral("/dossier de quarante caractères de long %1").arg(i);
    QVERIFY(QDir().mkpath(folder));
    const QString part = QDir(folder).filePath(QStringLiteral("TAVREL_x.pdf.part"));
    const QString target = QDir(folder).filePath(QStringLiteral("TAVREL_07022024_14-38-40.pdf"));
    QVERIFY(target.size() > 30 + 41 * depth);
    writeBytes(part, replacement);
    writeBytes(target, original);

    const std::error_code error = moveFileOver(part, target);
    QVERIFY2(!error, error.message().c_str());
    QCOMPARE(readBytes(target), replacement);
    QVERIFY(!QFileInfo::exists(part));
}

void TestAtomicFile::renameWaitsForABriefHold_data()
{
    QTest::addColumn<bool>("moveOver"); // the PDF's move, else the lines file's replace
    QTest::newRow("lines_file_replaced") << false;
    QTest::newRow("pdf_moved_over") << true;
}

// An antivirus holds a file just written for a moment, without delete sharing: a rename over it
// fails meanwhile on Windows. It is tried again until the hold ends.
void TestAtomicFile::renameWaitsForABriefHold()
{
    QFETCH(bool, moveOver);
    const QString folder = folderWith(QStringLiteral("held") + QTest::currentDataTag(), original);
    const QString path = fileIn(folder);
    const QString part = QDir(folder).filePath(QStringLiteral("new.part"));
    writeBytes(part, replacement);

    auto holder = std::make_unique<HeldFile>(path, HeldFile::ReadWriteSharing);
    QVERIFY(holder->isOpen());
    std::thread antivirus([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        holder.reset();
    });
    std::error_code moveError;
    std::optional<QString> replaceError;
    if (moveOver) {
        moveError = moveFileOver(part, path);
    } else {
        try {
            replaceFileAtomically(path, replacement);
        } catch (const FileWriteError &e) {
            replaceError = e.message();
        }
    }
    antivirus.join();
    QVERIFY2(!moveError, moveError.message().c_str());
    QCOMPARE(replaceError, std::nullopt);
    QCOMPARE(readBytes(path), replacement);
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
