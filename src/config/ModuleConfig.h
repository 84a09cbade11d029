#pragma once

#include "NavigatorState.h"

#include <QString>
#include <functional>

using ShowMessage = std::function<void(const QString &)>;

// The message shown once for a missing configuration file and once per missing section.
inline const QString notConfiguredMessage =
    QStringLiteral("Le configurateur Tavrel n'est pas configuré.");

// Reads the host's configuration file at path into state. Returns true when the module is not
// configured: the file is missing, or a section Utilisateur, Session or Configurateur is
// missing; each such case has been shown through showMessage, in that order. Values whose key is
// not read keep what state held before.
bool ReadModuleConfig(NavigatorState &state, const QString &path, const ShowMessage &showMessage);

// Writes the session record (Session/AuthKey, Session, CleDevis, Url) into the configuration
// file in one atomic replace, keeping every other byte of the host's file. Does nothing unless a
// session was opened and the file exists. Throws FileWriteError when the file cannot be written.
void ModuleConfigWriteBack(const NavigatorState &state);
