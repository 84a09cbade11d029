#pragma once

#include <QString>
#include <optional>

// The message telling the user which side to update when the module version the host expects
// differs from this module's, byte for byte; nothing when they match.
std::optional<QString> versionMismatchMessage(const QString &hostVersion);
