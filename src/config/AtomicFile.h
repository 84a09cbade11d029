#pragma once

#include "ModuleError.h"

#include <QByteArray>
#include <QString>

// Raised when a file cannot be replaced; what() names the file and the reason, in French
// (UTF-8).
class FileWriteError : public ModuleError
{
public:
    using ModuleError::ModuleError;
};

// Replaces the file at path with bytes, all or nothing: the old content stays in place until
// the new one is completely on disk. Throws FileWriteError.
void replaceFileAtomically(const QString &path, const QByteArray &bytes);
