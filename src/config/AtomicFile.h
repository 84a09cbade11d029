#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// Raised when a file cannot be replaced; what() names the file and the reason, in French
// (UTF-8).
class FileWriteError : public std::runtime_error
{
public:
    explicit FileWriteError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Replaces the file at path with bytes, all or nothing: the old content stays in place until
// the new one is completely on disk. Throws FileWriteError.
void replaceFileAtomically(const QString &path, const QByteArray &bytes);
