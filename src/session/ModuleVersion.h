#pragma once

#include <QString>

// The module's version: the host states in its configuration which module version it expects,
// and the caption shows it with the revision and the build date.
inline const QString moduleVersion = QStringLiteral("3");
inline const QString moduleRevision = QStringLiteral("02");
inline const QString moduleDate = QStringLiteral("07/02/2024");
