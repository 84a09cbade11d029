#pragma once

#include "FileErrors.h"

#include <QByteArray>
#include <QString>
#include <system_error>

// What to do when the file cannot be replaced as a whole because of where it is: its folder
// refuses new files, or (on Windows) another program holds it open so that it cannot be
// renamed over.
enum class WhenReplaceBlocked {
    Fail,
    // Write the new content over the old one in the same file. A crash during that write can
    // leave the file cut short: choose it only for a file that is worth more updated than safe.
    WriteInPlace,
};

// Replaces the file at path with bytes, all or nothing: the old content stays in place until the
// new one is completely on disk. Throws FileWriteError, and then the file is as it was, unless
// the in-place write was chosen, tried and failed part way.
void replaceFileAtomically(const QString &path, const QByteArray &bytes,
                           WhenReplaceBlocked whenBlocked = WhenReplaceBlocked::Fail);

// Moves the complete file at from over to in one step, replacing a file of that name: a reader of
// to sees the old file or the new one, never a part. Returns the system's reason when it fails.
// Both this and replaceFileAtomically try a rename again for about two seconds while another
// program holds the file a moment, as an antivirus does on Windows.
std::error_code moveFileOver(const QString &from, const QString &to);
