#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every failure the module reports to the fitter: it carries the text shown in the
// message box, in French. what() gives the same text as UTF-8 for the few places that only
// know std::exception.
class ModuleError : public std::exception
{
public:
    explicit ModuleError(const QString &message) : text(message), utf8(message.toUtf8()) {}
    const QString &message() const { return text; }
    const char *what() const noexcept override { return utf8.constData(); }

private:
    QString text;
    QByteArray utf8;
};
