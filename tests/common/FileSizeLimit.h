#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

#include <qt_windows.h>

#include <atomic>
#include <cstring>

// Makes every write that would take a file past `bytes` fail for the lifetime of the object, as
// a full disk does: WriteFile writes nothing and reports ERROR_DISK_FULL. Windows has no limit
// on a process's file sizes, so the limit sits at Qt Core's own call into the system (its import
// of WriteFile is pointed here): every file Qt writes meets it, as every file met the full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        limit() = bytes;
        systemWriteFile() = reinterpret_cast<WriteFileFunction>(
            pointImport(qtCore(), "WriteFile", reinterpret_cast<void *>(&limitedWriteFile)));
        if (!systemWriteFile())
            qFatal("Qt Core imports no WriteFile: the full disk cannot be played");
    }
    ~FileSizeLimit()
    {
        pointImport(qtCore(), "WriteFile", reinterpret_cast<void *>(systemWriteFile()));
        limit() = -1;
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    using WriteFileFunction = BOOL(WINAPI *)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);

    static std::atomic<qint64> &limit()
    {
        static std::atomic<qint64> bytes{-1};
        return bytes;
    }
    static WriteFileFunction &systemWriteFile()
    {
        static WriteFileFunction function = nullptr;
        return function;
    }

    static BOOL WINAPI limitedWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                                        LPOVERLAPPED overlapped)
    {
        // Only files on a disk: Qt's log output to a console or a pipe goes on.
        if (limit() >= 0 && GetFileType(file) == FILE_TYPE_DISK) {
            LARGE_INTEGER position{};
            if (overlapped) {
                position.LowPart = overlapped->Offset;
                position.HighPart = LONG(overlapped->OffsetHigh);
            } else {
                SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT);
            }
            if (position.QuadPart + size > limit()) {
                if (written)
                    *written = 0;
                SetLastError(ERROR_DISK_FULL);
                return FALSE;
            }
        }
        return systemWriteFile()(file, data, size, written, overlapped);
    }

    static HMODULE qtCore()
    {
        HMODULE module = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&qVersion), &module);
        return module;
    }

    // Points the module's import of the named function at `replacement`, in its import address
    // table; returns what it pointed at before, or null when the module does not import it.
    static void *pointImport(HMODULE module, const char *name, void *replacement)
    {
        auto *const base = reinterpret_cast<BYTE *>(module);
        const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
        const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY &imports =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto *library =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
             library->Name; ++library) {
            if (!library->OriginalFirstThunk)
                continue; // no names to match against
            const auto *names =
                reinterpret_cast<const IMAGE_THUNK_DATA *>(base + library->OriginalFirstThunk);
            auto *addresses = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++addresses) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                    continue;
                const auto *byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char *>(byName->Name), name) != 0)
                    continue;
                DWORD protection = 0;
                VirtualProtect(&addresses->u1.Function, sizeof(void *), PAGE_READWRITE,
                               &protection);
                void *const previous = reinterpret_cast<void *>(addresses->u1.Function);
                addresses->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
                VirtualProtect(&addresses->u1.Function, sizeof(void *), protection, &protection);
                return previous;
            }
        }
        return nullptr;
    }
};

#else

#include <csignal>
#include <sys/resource.h>

// Makes every write past `bytes` fail with EFBIG for the lifetime of the object, like a full
// disk. Unlike file permissions it also holds when the tests run as root.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};

#endif
