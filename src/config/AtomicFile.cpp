#include "AtomicFile.h"

#include "SystemError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <filesystem>
#endif

namespace {

enum class Step { Open, Write, Commit };

struct ReplaceFailure
{
    Step step;
    FileFailure failure;
};

// A short write sets no error of its own: the code may name the reason, the text cannot.
FileFailure shortWrite(const QFileDevice &file)
{
    FileFailure failure = FileFailure::last(file);
    if (failure.platformText.isEmpty())
        failure.platformText = QStringLiteral("écriture incomplète");
    return failure;
}

// On Windows an antivirus or an indexer often holds a file that was just written for a moment,
// and a rename of it or over it fails meanwhile, as "access denied" or "in use". Such a failure
// is tried again for about two seconds before it counts. Elsewhere files are not held so.
bool mayBeBriefHold(const std::error_code &code)
{
#ifdef Q_OS_WIN
    return isFileInUse(code) || code == std::errc::permission_denied;
#else
    Q_UNUSED(code);
    return false;
#endif
}

// Runs attempt until it succeeds, fails otherwise than by a brief hold, or two seconds have
// passed; returns its last failure. failureCode reads the system's code from a failure.
template <typename Attempt, typename FailureCode>
auto retryingBriefHolds(Attempt attempt, FailureCode failureCode)
{
    const QDeadlineTimer deadline(2000);
    for (;;) {
        auto failure = attempt();
        if (!failure || !mayBeBriefHold(failureCode(*failure)) || deadline.hasExpired())
            return failure;
        QThread::msleep(100);
    }
}

// QSaveFile writes a temporary file beside the target and renames it over the target.
std::optional<ReplaceFailure> replaceWholeOnce(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    clearLastSystemError();
    // Unbuffered, so that a short write (disk full, file size limit) shows in write()'s count;
    // a buffered QSaveFile commits a truncated file in that case.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return ReplaceFailure{Step::Open, FileFailure::last(file)};
    if (file.write(bytes) != bytes.size()) {
        const ReplaceFailure failure{Step::Write, shortWrite(file)};
        file.cancelWriting();
        file.commit(); // discards the temporary file
        return failure;
    }
    if (!file.commit())
        return ReplaceFailure{Step::Commit, FileFailure::last(file)};
    return std::nullopt;
}

// A rename held up a moment is done again whole: QSaveFile drops its temporary file when the
// rename fails.
std::optional<ReplaceFailure> replaceWhole(const QString &path, const QByteArray &bytes)
{
    return retryingBriefHolds([&] { return replaceWholeOnce(path, bytes); },
                              [](const ReplaceFailure &failure) {
                                  return failure.step == Step::Commit ? failure.failure.code
                                                                      : std::error_code();
                              });
}

// The temporary file could not be made (the folder refuses new files) or not be renamed over the
// target (on Windows, a program holds the target open without delete sharing: the rename fails
// while a plain write into the file still works). A full disk is no such case: there the
// in-place write would cut the file too.
bool isBlockedByPlace(const QString &path, const ReplaceFailure &failure)
{
    return failure.step != Step::Write && !isDiskFull(failure.failure.code) &&
           QFileInfo(path).isFile();
}

// The whole content is ready before the file is opened, so the file is cut and rewritten in one
// go; every step is checked, and a failure is reported even when the file is already cut.
std::optional<FileFailure> writeInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    clearLastSystemError();
    const auto mode = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly |
                      QIODevice::Unbuffered;
    if (!file.open(mode))
        return FileFailure::last(file);
    if (file.write(bytes) != bytes.size())
        return shortWrite(file);
    if (!file.flush())
        return FileFailure::last(file);
    file.close();
    if (file.error() != QFileDevice::NoError)
        return FileFailure::last(file);
    return std::nullopt;
}

#ifdef Q_OS_WIN
// Win32 refuses a path beyond 260 characters unless it comes in the "\\?\" form, which Qt's
// own file functions use and std::filesystem does not: a deep folder would stop the move.
std::wstring longPathForm(const QString &path)
{
    const QString native =
        QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.startsWith(u"\\\\?\\"))
        return native.toStdWString();
    if (native.startsWith(u"\\\\")) // \\server\share\... is \\?\UNC\server\share\...
        return (QStringLiteral("\\\\?\\UNC\\") + native.mid(2)).toStdWString();
    return (QStringLiteral("\\\\?\\") + native).toStdWString();
}
#endif

} // namespace

std::error_code moveFileOver(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    const std::wstring source = longPathForm(from);
    const std::wstring target = longPathForm(to);
    const auto failure = retryingBriefHolds(
        [&]() -> std::optional<std::error_code> {
            if (::MoveFileExW(source.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return std::nullopt;
            return lastSystemError();
        },
        [](const std::error_code &code) { return code; });
    return failure.value_or(std::error_code());
#else
    std::error_code error;
    std::filesystem::rename(QFileInfo(from).filesystemFilePath(),
                            QFileInfo(to).filesystemFilePath(), error);
    return error;
#endif
}

void replaceFileAtomically(const QString &path, const QByteArray &bytes,
                           WhenReplaceBlocked whenBlocked)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        // A folder cannot be replaced, and a device or pipe must not be.
        throw FileWriteError(path, *namedFailureReason(path, {}));
    }

    const auto failure = replaceWhole(path, bytes);
    if (!failure)
        return;
    if (whenBlocked == WhenReplaceBlocked::WriteInPlace && isBlockedByPlace(path, *failure)) {
        const auto inPlaceFailure = writeInPlace(path, bytes);
        if (!inPlaceFailure)
            return;
        throw FileWriteError(path, failureReason(path, *inPlaceFailure));
    }
    throw FileWriteError(path, failureReason(path, failure->failure));
}
