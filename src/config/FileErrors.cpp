/*
 * Turns a failed file operation into the French reason shown to the user. FileFailure::last
 * captures the system code and Qt's text together, right after the failing call. failureReason
 * then tries, in order, what the path is now, the system code, and Qt's own text. FileWriteError
 * and FileReadError put the path and that reason into one ModuleError message.
 */
#include "FileErrors.h"

#include "SystemError.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

FileWriteError::FileWriteError(const QString &path, const QString &reason)
    : ModuleError(QStringLiteral("Impossible d'écrire le fichier %1 : %2")
                      .arg(QDir::toNativeSeparators(path), reason))
{}

FileReadError::FileReadError(const QString &path, const QString &reason)
    : ModuleError(QStringLiteral("Impossible de lire le fichier %1 : %2")
                      .arg(QDir::toNativeSeparators(path), reason))
{}

FileFailure FileFailure::last(const QFileDevice &device)
{
    const std::error_code code = lastSystemError();
    // Qt's text is kept only when the device saw an error, so a short write that Qt did not flag
    // leaves it empty and failureReason falls back to the generic text.
    return {code, device.error() == QFileDevice::NoError ? QString() : device.errorString()};
}

std::optional<QString> namedFailureReason(const QString &path, const FileFailure &failure)
{
    // What the path is now says more than a code that some later call may have replaced.
    if (path.isEmpty())
        return QStringLiteral("aucun nom de fichier n'est donné");
    const QFileInfo info(path);
    // A folder also exists and is not a regular file, so it is tested first to get its own
    // message.
    if (info.isDir())
        return QStringLiteral("c'est un dossier, pas un fichier");
    if (info.exists() && !info.isFile())
        return QStringLiteral("ce n'est pas un fichier ordinaire");
    const QString folder = info.absolutePath();
    // For example, "C:/x/y.ini" with no folder "C:/x" gives "le dossier C:\x n'existe pas".
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("le dossier %1 n'existe pas").arg(QDir::toNativeSeparators(folder));

    const std::error_code &code = failure.code;
    // Tested before the access check: on Windows a sharing or lock violation also compares equal
    // to permission_denied.
    if (isFileInUse(code))
        return QStringLiteral("le fichier est utilisé par un autre programme");
    if (isDiskFull(code))
        return QStringLiteral("le disque est plein");
    if (code == std::errc::file_too_large)
        return QStringLiteral("le fichier dépasse la taille permise");
    if (code == std::errc::read_only_file_system)
        return QStringLiteral("le disque est en lecture seule");
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
        return QStringLiteral("accès refusé");
    return std::nullopt;
}

QString failureReason(const QString &path, const FileFailure &failure)
{
    if (const auto named = namedFailureReason(path, failure))
        return *named;
    if (!failure.platformText.isEmpty())
        return failure.platformText;
    return QStringLiteral("erreur inconnue du système");
}
