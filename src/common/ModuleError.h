#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every failure the module reports to the fitter: it carries the text shown in the
// message box, in French, and whether it may pass (a cut line, a time-out, a front's 503: the
// same a little later may well succeed). what() gives the same text as UTF-8 for the few places
// that only know std::exception.
class ModuleError : public std::exception
{
public:
    explicit ModuleError(const QString &message, bool mayPass = false)
        : text(message), utf8(message.toUtf8()), passing(mayPass)
    {}
    const QString &message() const { return text; }
    bool mayPass() const { return passing; }
    const char *what() const noexcept override { return utf8.constData(); }

private:
    QString text;
    QByteArray utf8;
    bool passing;
};

// Whether a failure may pass: only a ModuleError can say so.
inline bool mayPass(const std::exception &error)
{
    const auto *moduleError = dynamic_cast<const ModuleError *>(&error);
    return moduleError && moduleError->mayPass();
}
