#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <QFile>
#endif

// Another program's handle on a file, as the host or an editor holds the INI open. On Windows
// every other open, rename and delete of the file is checked against the sharing this handle
// allows. Other systems have no such modes: the handle only reads, and keeps reading the file
// it opened when another is renamed over it.
class HeldFile
{
public:
    enum Sharing {
#ifdef Q_OS_WIN
        NoSharing = 0, // no one else may even read it
        // Others may read and write it but not delete it, nor rename another file over it:
        // what a program that keeps its file open for reading usually allows.
        ReadWriteSharing = FILE_SHARE_READ | FILE_SHARE_WRITE,
#else
        NoSharing,
        ReadWriteSharing,
#endif
    };

#ifdef Q_OS_WIN
    HeldFile(const QString &path, Sharing sharing)
        : handle(CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ,
                             DWORD(sharing), nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr))
    {}
    ~HeldFile()
    {
        if (isOpen())
            CloseHandle(handle);
    }
    bool isOpen() const
    {
        return handle != INVALID_HANDLE_VALUE;
    }

    // The file's bytes as this handle sees them now.
    QByteArray readAll()
    {
        QByteArray bytes;
        SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
        char buffer[4096];
        DWORD count = 0;
        while (ReadFile(handle, buffer, sizeof buffer, &count, nullptr) && count > 0)
            bytes.append(buffer, count);
        return bytes;
    }
#else
    HeldFile(const QString &path, Sharing) : file(path)
    {
        file.open(QIODevice::ReadOnly);
    }
    bool isOpen() const
    {
        return file.isOpen();
    }
    QByteArray readAll()
    {
        file.seek(0);
        return file.readAll();
    }
#endif
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

private:
#ifdef Q_OS_WIN
    HANDLE handle;
#else
    QFile file;
#endif
};
