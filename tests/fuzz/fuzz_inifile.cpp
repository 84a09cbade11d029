// Any bytes as the host's INI file: reading must not crash, and the write-back must hold its
// promise whatever the rest of the file looks like: the value written reads back, and the saved
// file reads back the same.
#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// IniFile reads a path, so each input goes through one file in a private folder.
QTemporaryDir *folder = nullptr;

QString writeInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = folder->filePath(QStringLiteral("module.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "IniFile broke its promise: %s\n", what);
        std::abort();
    }
}

struct Entry
{
    QString section;
    QString key;
};
// What the module reads from the host's file.
const Entry entries[] = {
    {QStringLiteral("General"), QStringLiteral("Version")},
    {QStringLiteral("General"), QStringLiteral("ModeInsert")},
    {QStringLiteral("Utilisateur"), QStringLiteral("Identifiant")},
    {QStringLiteral("Session"), QStringLiteral("AuthKey")},
    {QStringLiteral("Configurateur"), QStringLiteral("Famille")},
    {QStringLiteral("Update"), QStringLiteral("CleDevis")},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The save syncs the file to disk; in memory (tmpfs) that costs nothing, on a disk it would
    // slow the fuzzer down fourfold (measured: 181 against 736 runs a second).
    const QString memory = QStringLiteral("/dev/shm");
    folder = QFileInfo(memory).isDir()
                 ? new QTemporaryDir(memory + QStringLiteral("/tavrel-fuzz-XXXXXX"))
                 : new QTemporaryDir;
    // libFuzzer ends with exit(): the folder goes then (not after a crash, which keeps it).
    std::atexit([] { delete folder; });
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = writeInput(data, size);
    IniFile ini(path);
    for (const Entry &entry : entries) {
        ini.sectionExists(entry.section);
        ini.value(entry.section, entry.key);
    }
    ini.readBool(QStringLiteral("General"), QStringLiteral("ModeInsert"), true);

    // The module's write-back: two keys of Session, one that may exist and one that may not.
    const QString authKey = QStringLiteral("K0123");
    const QString url = QStringLiteral("https://example.invalid/3d/index.php?sessionQuon=");
    ini.writeString(QStringLiteral("Session"), QStringLiteral("AuthKey"), authKey);
    ini.writeString(QStringLiteral("Session"), QStringLiteral("Url"), url);
    require(ini.value(QStringLiteral("SESSION"), QStringLiteral("authkey")) == authKey,
            "AuthKey written is not read back");
    require(ini.value(QStringLiteral("Session"), QStringLiteral("Url")) == url,
            "Url written is not read back");

    ini.save();
    const IniFile reread(path);
    require(reread.bytes() == ini.bytes(), "saved bytes differ from the bytes in memory");
    require(reread.value(QStringLiteral("Session"), QStringLiteral("AuthKey")) == authKey,
            "AuthKey does not survive the save");
    return 0;
}
