#include "../common/FileSizeLimit.h"
#include "../common/TestFiles.h"
#include "AtomicFile.h"
#include "PermissionBits.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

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
    void diskFullNeverWritesInPlace_data();
    void diskFullNeverWritesInPlace();
    void failedInPlaceWriteIsReported();
    void failureNamesFileAndReason_data();
    void failureNamesFileAndReason();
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
        QCOMPARE(*error,
                 QStringLiteral("Impossible d'écrire le fichier %1 : accès refusé").arg(path));
    }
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
                     .arg(path));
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

    QDir().mkpath(dir.filePath(QStringLiteral("a-folder")));
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("a-pipe")));
    if (!QFileInfo::exists(dir.filePath(QStringLiteral("a-pipe"))))
        QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
    if (!path.isEmpty())
        path = dir.filePath(path);

    try {
        replaceFileAtomically(path, replacement, WhenReplaceBlocked::WriteInPlace);
        QFAIL("no failure reported");
    } catch (const FileWriteError &e) {
        QCOMPARE(e.message(), QStringLiteral("Impossible d'écrire le fichier %1 : %2")
                                  .arg(path, reason.replace("<test-dir>", dir.path())));
    }
    // Nothing was put in the place of what is there.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("a-folder"))).isDir());
    struct stat status;
    QCOMPARE(stat(pipe.constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
