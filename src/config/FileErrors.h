#pragma once

#include "ModuleError.h"

#include <QString>
#include <optional>
#include <system_error>

class QFileDevice;

// A file the module could not write; the text names the file and the reason, in French:
// "Impossible d'écrire le fichier <path> : <reason>".
class FileWriteError : public ModuleError
{
public:
    FileWriteError(const QString &path, const QString &reason);
};

// A file that is there but could not be read; the text names the file and the reason, in
// French: "Impossible de lire le fichier <path> : <reason>".
class FileReadError : public ModuleError
{
public:
    FileReadError(const QString &path, const QString &reason);
};

// What the system said when a file operation failed. Take it right after the failing call: it
// reads the system's error code before anything else can replace it.
struct FileFailure
{
    std::error_code code;
    QString platformText; // empty when the device reported no error (a short write)

    static FileFailure last(const QFileDevice &device);
};

// The reason in French for the failures the module can name (no path, a folder or another kind
// of entry at the path, folder missing, file in use, disk full, file too large, read-only disk,
// access refused); nothing otherwise.
std::optional<QString> namedFailureReason(const QString &path, const FileFailure &failure);

// The named reason, or else the platform's own text.
QString failureReason(const QString &path, const FileFailure &failure);
