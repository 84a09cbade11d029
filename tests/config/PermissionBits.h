#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_LINUX
#include <algorithm>
#include <iterator>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Makes the calling thread obey file permission bits for the lifetime of the object, also when
// the tests run as root: root passes over them only through two capabilities, which are taken
// out of the thread's effective set here and put back at the end (they stay in the permitted
// set). For an ordinary user this changes nothing, the bits already hold.
class ObeyPermissionBits
{
public:
#ifdef Q_OS_LINUX
    ObeyPermissionBits()
    {
        syscall(SYS_capget, &header, saved);
        __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3];
        std::copy(std::begin(saved), std::end(saved), std::begin(reduced));
        reduced[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
        syscall(SYS_capset, &header, reduced);
    }
    ~ObeyPermissionBits()
    {
        syscall(SYS_capset, &header, saved);
    }
#else
    // Windows has no account that writes past a file's read-only attribute; what keeps a user
    // from making files in a folder is its access control list, which no bit set here changes.
    ObeyPermissionBits() {}
#endif
    ObeyPermissionBits(const ObeyPermissionBits &) = delete;
    ObeyPermissionBits &operator=(const ObeyPermissionBits &) = delete;

    // Whether the bits hold for this thread now: a test that relies on them checks this first,
    // so that it cannot pass only because the writes it expects to be refused went through.
    static bool holdFor(const QString &readOnlyFolder)
    {
        QFile probe(QDir(readOnlyFolder).filePath(QStringLiteral("probe")));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.remove();
        return false;
    }

#ifdef Q_OS_LINUX
private:
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[_LINUX_CAPABILITY_U32S_3]{};
#endif
};

// Gives a file or folder these permissions for the lifetime of the object.
class PermissionsFor
{
public:
    PermissionsFor(const QString &path, QFile::Permissions permissions)
        : path(path), saved(QFile::permissions(path))
    {
        QFile::setPermissions(path, permissions);
    }
    ~PermissionsFor() { QFile::setPermissions(path, saved); }
    PermissionsFor(const PermissionsFor &) = delete;
    PermissionsFor &operator=(const PermissionsFor &) = delete;

private:
    QString path;
    QFile::Permissions saved;
};

inline constexpr QFile::Permissions readOnlyFolderPermissions = QFile::ReadOwner | QFile::ExeOwner |
                                                                QFile::ReadGroup | QFile::ExeGroup |
                                                                QFile::ReadOther | QFile::ExeOther;
inline constexpr QFile::Permissions readOnlyFilePermissions =
    QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
