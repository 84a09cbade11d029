#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// Raised when a file cannot be replaced; message() names the file and the reason in French.
class FileWriteError : public std::runtime_error
{
public:
    explicit FileWriteError(const QString &message)
        : std::runtime_error(message.toStdString()), text(message)
    {}
    const QString &message() const { return text; }

private:
    QString text;
};

// Replaces the file at path with bytes, all or nothing: the old content stays in place until
// the new one is completely on disk. Throws FileWriteError.
void replaceFileAtomically(const QString &path, const QByteArray &bytes);
