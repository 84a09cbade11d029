#include "ModuleConfig.h"

#include "IniFile.h"

#include <QFileInfo>

namespace {

const QString General = QStringLiteral("General");
const QString Utilisateur = QStringLiteral("Utilisateur");
const QString Session = QStringLiteral("Session");
const QString Configurateur = QStringLiteral("Configurateur");
const QString Update = QStringLiteral("Update");

} // namespace

bool ReadModuleConfig(NavigatorState &state, const QString &path, const ShowMessage &showMessage)
{
    if (!QFileInfo(path).isFile()) {
        showMessage(notConfiguredMessage);
        return true;
    }

    bool notConfigured = false;
    const IniFile ini(path);

    state.HostVersion = ini.readString(General, QStringLiteral("Version"), QStringLiteral("0"));
    state.InsertMode = ini.readBool(General, QStringLiteral("ModeInsert"), true);

    if (ini.sectionExists(Utilisateur)) {
        state.UserId = ini.readString(Utilisateur, QStringLiteral("Identifiant"), QString());
        state.ArtisanCode = ini.readString(Utilisateur, QStringLiteral("CodeArtisan"), QString());
    } else {
        showMessage(notConfiguredMessage);
        notConfigured = true;
    }

    if (ini.sectionExists(Session)) {
        state.SavedAuthKey = ini.readString(Session, QStringLiteral("AuthKey"), QString());
        state.SavedSession = ini.readString(Session, QStringLiteral("Session"), QString());
    } else {
        showMessage(notConfiguredMessage);
        notConfigured = true;
    }

    if (ini.sectionExists(Configurateur)) {
        state.FamilyCode = ini.readString(Configurateur, QStringLiteral("Famille"), QString());
    } else {
        showMessage(notConfiguredMessage);
        notConfigured = true;
    }

    if (!state.InsertMode) {
        state.ConfiguratorUrl = ini.readString(Update, QStringLiteral("Url"), QString());
        state.QuoteKey = ini.readString(Update, QStringLiteral("CleDevis"), QString());
    }
    return notConfigured;
}

void ModuleConfigWriteBack(const NavigatorState &state)
{
    if (state.SessionState != NavigatorState::SessionOpened)
        return;
    if (!QFileInfo(state.ConfigFilePath).isFile())
        return;

    IniFile ini(state.ConfigFilePath);
    ini.writeString(Session, QStringLiteral("AuthKey"), state.CurrentAuthKey);
    ini.writeString(Session, QStringLiteral("Session"), state.CurrentSession);
    ini.writeString(Session, QStringLiteral("CleDevis"), state.QuoteKey);
    ini.writeString(Session, QStringLiteral("Url"), state.ConfiguratorUrl);
    ini.save();
}
