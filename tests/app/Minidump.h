#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <optional>

// What a test reads of a minidump file: its header, its stream directory, and in the streams
// it checks the thread count, the module names and the exception's code. Every offset is
// checked against the file's size: a truncated or corrupt dump is no dump.
struct Minidump
{
    int threads = 0;
    QStringList modules; // file names, without their folder
    std::optional<quint32> exceptionCode;

    static std::optional<Minidump> read(const QByteArray &bytes)
    {
        const auto u32 = [&](qint64 at) -> std::optional<quint32> {
            if (at < 0 || at + 4 > bytes.size())
                return std::nullopt;
            return qFromLittleEndian<quint32>(bytes.constData() + at);
        };
        // MINIDUMP_HEADER: "MDMP", version (its low word 0xA793), stream count, directory.
        if (!bytes.startsWith("MDMP") || (u32(4).value_or(0) & 0xFFFF) != 0xA793)
            return std::nullopt;
        const quint32 streams = u32(8).value_or(0);
        const quint32 directory = u32(12).value_or(0);
        Minidump dump;
        bool threadList = false, moduleList = false;
        for (quint32 i = 0; i < streams; ++i) {
            // MINIDUMP_DIRECTORY: type, size, offset.
            const qint64 entry = qint64(directory) + 12 * qint64(i);
            const auto type = u32(entry), size = u32(entry + 4), at = u32(entry + 8);
            if (!type || !size || !at || qint64(*at) + *size > bytes.size())
                return std::nullopt;
            if (*type == 3) { // ThreadListStream: count, then MINIDUMP_THREADs of 48 bytes
                const quint32 count = u32(*at).value_or(0);
                if (4 + 48 * qint64(count) > *size)
                    return std::nullopt;
                dump.threads = int(count);
                threadList = true;
            } else if (*type == 4) { // ModuleListStream: count, MINIDUMP_MODULEs of 108 bytes
                const quint32 count = u32(*at).value_or(0);
                if (4 + 108 * qint64(count) > *size)
                    return std::nullopt;
                for (quint32 m = 0; m < count; ++m) {
                    // The name: a MINIDUMP_STRING, its length in bytes, then UTF-16.
                    const auto nameAt = u32(*at + 4 + 108 * qint64(m) + 20);
                    const auto length = nameAt ? u32(*nameAt) : std::nullopt;
                    if (!length || qint64(*nameAt) + 4 + *length > bytes.size())
                        return std::nullopt;
                    const QByteArray name = bytes.mid(*nameAt + 4, *length); // aligned
                    const QString path = QString::fromUtf16(
                        reinterpret_cast<const char16_t *>(name.constData()), name.size() / 2);
                    dump.modules << path.mid(path.lastIndexOf(u'\\') + 1);
                }
                moduleList = true;
            } else if (*type == 6) { // ExceptionStream: thread, alignment, MINIDUMP_EXCEPTION
                dump.exceptionCode = u32(*at + 8);
            }
        }
        if (!threadList || !moduleList)
            return std::nullopt;
        return dump;
    }
};
