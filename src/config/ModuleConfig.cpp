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

ConfigReading readModuleConfig(const QString &path)
{
    ConfigReading reading;
    if (!QFileInfo(path).isFile()) {
        reading.fileMissing = true;
        return reading;
    }

    const IniFile ini(path);
    HostConfiguration &values = reading.values;
    values.hostVersion = ini.readString(General, QStringLiteral("Version"), QStringLiteral("0"));
    values.insertMode = ini.readBool(General, QStringLiteral("ModeInsert"), true);

    if (ini.sectionExists(Utilisateur)) {
        values.userId = ini.readString(Utilisateur, QStringLiteral("Identifiant"), QString());
        values.artisanCode = ini.readString(Utilisateur, QStringLiteral("CodeArtisan"), QString());
    } else {
        reading.missingSections << Utilisateur;
    }
    if (ini.sectionExists(Session)) {
        values.savedAuthKey = ini.readString(Session, QStringLiteral("AuthKey"), QString());
        values.savedSession = ini.readString(Session, QStringLiteral("Session"), QString());
    } else {
        reading.missingSections << Session;
    }
    if (ini.sectionExists(Configurateur))
        values.familyCode = ini.readString(Configurateur, QStringLiteral("Famille"), QString());
    else
        reading.missingSections << Configurateur;

    if (!values.insertMode) {
        values.updateUrl = ini.readString(Update, QStringLiteral("Url"), QString());
        values.updateQuoteKey = ini.readString(Update, QStringLiteral("CleDevis"), QString());
    }
    return reading;
}

void writeSessionRecord(const QString &path, const SessionRecord &record)
{
    if (!QFileInfo(path).isFile())
        return;

    IniFile ini(path);
    ini.writeString(Session, QStringLiteral("AuthKey"), record.authKey);
    ini.writeString(Session, QStringLiteral("Session"), record.session);
    ini.writeString(Session, QStringLiteral("CleDevis"), record.quoteKey);
    ini.writeString(Session, QStringLiteral("Url"), record.configuratorUrl);
    ini.save();
}
