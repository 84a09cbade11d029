// The platform branch of file failures: where the last error code lives, and the codes that have
// no portable condition.

#include "SystemError.h"

#include <QtGlobal>

#include <cerrno>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

std::error_code lastSystemError()
{
#ifdef Q_OS_WIN
    // Qt's file engine calls the Win32 API, which reports through GetLastError, not errno;
    // the system category maps these codes to the standard conditions.
    return {static_cast<int>(::GetLastError()), std::system_category()};
#else
    return {errno, std::generic_category()};
#endif
}

void clearLastSystemError()
{
#ifdef Q_OS_WIN
    ::SetLastError(0);
#else
    errno = 0;
#endif
}

bool isDiskFull(const std::error_code &code)
{
#ifdef EDQUOT
    // A quota is a full disk as far as the user can tell.
    if (code == std::error_code(EDQUOT, std::generic_category()))
        return true;
#endif
    return code == std::errc::no_space_on_device;
}

bool isFileInUse(const std::error_code &code)
{
#ifdef Q_OS_WIN
    // Another program holds the file open without sharing it with us. The standard conditions
    // fold this into "permission denied", which would send the fitter looking at the rights.
    return code.category() == std::system_category() &&
           (code.value() == ERROR_SHARING_VIOLATION || code.value() == ERROR_LOCK_VIOLATION);
#else
    Q_UNUSED(code);
    return false; // files are not locked against writing here
#endif
}
