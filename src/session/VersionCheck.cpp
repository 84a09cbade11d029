/*
 * Compares the host's expected module version with this module's exactly, with no trimming or case
 * folding; on any difference it builds a French message naming both versions.
 */
#include "VersionCheck.h"

#include "ModuleVersion.h"

std::optional<QString> versionMismatchMessage(const QString &hostVersion)
{
    if (hostVersion == moduleVersion)
        return std::nullopt;
    return QStringLiteral("Veuillez mettre à jour votre logiciel ou votre module Tavrel\n\n") +
           QStringLiteral(" - Version utilisée par le logiciel Cobrelle : ") + hostVersion +
           QStringLiteral("\n") + QStringLiteral(" - Version du module Tavrel : ") + moduleVersion +
           QStringLiteral("\n");
}
