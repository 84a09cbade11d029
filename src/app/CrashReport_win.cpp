// The unhandled-exception filter. It runs in a process that has just faulted: what it needs is
// prepared when it is installed, it allocates nothing, and it goes to the system directly.

#include "CrashReport.h"

#include <QDir>
#include <QFileInfo>

#include <qt_windows.h>
// dbghelp.h needs windows.h first.
#include <dbghelp.h>

#include <csignal>
#include <cwchar>
#include <iterator>
#include <string>

namespace {

std::wstring journalPath;
std::wstring dumpPath;
std::wstring dumpName;

void appendToJournal(const wchar_t *text)
{
    char utf8[2048];
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), nullptr, nullptr);
    if (size <= 1)
        return;
    // The run's own handle is Qt's, which shares reading and writing.
    const HANDLE journal = CreateFileW(journalPath.c_str(), FILE_APPEND_DATA,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (journal == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(journal, utf8, DWORD(size - 1), &written, nullptr);
    CloseHandle(journal);
}

// "<date> <time>  " as the journal writes it.
int timeStamp(wchar_t *text, size_t room)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return _snwprintf(text, room, L"%04u-%02u-%02u %02u:%02u:%02u.%03u  ", now.wYear, now.wMonth,
                      now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

// The file name of the module holding address, and the address's offset in it.
void moduleOf(const void *address, wchar_t *name, size_t room, unsigned long &offset)
{
    wcsncpy(name, L"un module inconnu", room - 1);
    name[room - 1] = 0;
    offset = 0;
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH];
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module) ||
        !GetModuleFileNameW(module, path, MAX_PATH))
        return;
    const wchar_t *slash = wcsrchr(path, L'\\');
    wcsncpy(name, slash ? slash + 1 : path, room - 1);
    name[room - 1] = 0;
    // Modules are far smaller than 4 GiB.
    offset = static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(address) -
                                        reinterpret_cast<ULONG_PTR>(module));
}

bool writeDump(EXCEPTION_POINTERS *exception)
{
    const HANDLE file = CreateFileW(dumpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    MINIDUMP_EXCEPTION_INFORMATION information{};
    information.ThreadId = GetCurrentThreadId();
    information.ExceptionPointers = exception;
    information.ClientPointers = FALSE;
    // The threads with their stacks and the modules: small, and all support needs to place the
    // fault in the build's symbols.
    const bool written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file,
                                           MiniDumpNormal, &information, nullptr, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!written) {
        DeleteFileW(dumpPath.c_str());
        SetLastError(error);
    }
    return written;
}

LONG WINAPI reportUnhandledException(EXCEPTION_POINTERS *exception)
{
    const EXCEPTION_RECORD &record = *exception->ExceptionRecord;
    wchar_t module[MAX_PATH];
    unsigned long offset = 0;
    moduleOf(record.ExceptionAddress, module, MAX_PATH, offset);

    wchar_t line[1024];
    int size = timeStamp(line, std::size(line));
    _snwprintf(line + size, std::size(line) - size,
               L"Arrêt anormal : exception 0x%08lX dans %ls (+0x%lX), rapport de plantage : "
               L"%ls\r\n",
               record.ExceptionCode, module, offset, dumpName.c_str());
    line[std::size(line) - 1] = 0;
    appendToJournal(line);

    if (!writeDump(exception)) {
        size = timeStamp(line, std::size(line));
        _snwprintf(line + size, std::size(line) - size,
                   L"Rapport de plantage non écrit : erreur Windows %lu\r\n", GetLastError());
        line[std::size(line) - 1] = 0;
        appendToJournal(line);
    }
    // The process ends here, with the exception's code: the report above takes the place of
    // the system's own, which would show the fitter a dialog (and, under Wine, start a
    // debugger).
    return EXCEPTION_EXECUTE_HANDLER;
}

// abort() (std::terminate, qFatal) raises SIGABRT in the C runtime, which then ends the process
// with code 3 and no exception: it is reported as the exception Windows reports for it, where
// the C runtime raised it.
void reportAbort(int)
{
    CONTEXT context{};
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = STATUS_FATAL_APP_EXIT;
    record.ExceptionAddress = __builtin_return_address(0);
    EXCEPTION_POINTERS pointers{&record, &context};
    reportUnhandledException(&pointers);
}

} // namespace

void reportCrashes(const QString &journal)
{
    if (journal.isEmpty())
        return;
    const QString dump = crashDumpPath(journal);
    deleteOldestCrashDumps(QFileInfo(journal).absolutePath(), keptCrashDumps - 1);
    journalPath = QDir::toNativeSeparators(journal).toStdWString();
    dumpPath = QDir::toNativeSeparators(dump).toStdWString();
    dumpName = QFileInfo(dump).fileName().toStdWString();
    // Room for the filter when the fault is the main thread's stack overflowing.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    SetUnhandledExceptionFilter(reportUnhandledException);
    std::signal(SIGABRT, reportAbort);
}
