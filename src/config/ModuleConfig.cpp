/*
 * Reads the host's INI file into a ConfigReading and writes the session record back, both through
 * IniFile. A missing required section is recorded rather than thrown, and the other sections are
 * still read. Writing loads the whole file, sets four keys of Session in memory, then saves once.
 * An exception before that save therefore leaves the file on disk as it was.
 */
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
    // Checked here because IniFile reads a missing file as empty, which would report every section
    // missing instead of the file.
    if (!QFileInfo(path).isFile()) {
        reading.fileMissing = true;
        return reading;
    }

    const IniFile ini(path);
    HostConfiguration &values = reading.values;
    values.hostVersion = ini.readString(General, QStringLiteral("Version"), QStringLiteral("0"));
    // A missing or non-integer value gives true; "0" or "$0" give false, "1" or "0x1F" true.
    values.insertMode = ini.readBool(General, QStringLiteral("ModeInsert"), true);

    // A header with no key under it counts as missing, as sectionExists requires at least one key.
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

    // Update is read only when ModeInsert is false, and its presence is not checked: missing keys
    // give empty strings.
    if (!values.insertMode) {
        values.updateUrl = ini.readString(Update, QStringLiteral("Url"), QString());
        values.updateQuoteKey = ini.readString(Update, QStringLiteral("CleDevis"), QString());
    }
    return reading;
}

QStringList writeSessionRecord(const QString &path, const SessionRecord &record)
{
    // With no file, nothing is created and the list of unstored keys is empty.
    if (!QFileInfo(path).isFile())
        return {};

    IniFile ini(path);
    QStringList notStored;
    // A value that cannot be stored leaves its key as it was: the session and its key are only
    // a fallback for a refused login. A quote key that cannot be stored leaves none, so that the
    // host never reopens another quote than the one whose lines it was handed.
    const auto write = [&](const QString &key, const QString &value, bool emptyInstead) {
        // Checked first because writeString throws on such a value, which would abort the save of
        // the other keys.
        if (IniFile::canHold(value)) {
            ini.writeString(Session, key, value);
            return;
        }
        notStored << Session + u'/' + key;
        if (emptyInstead)
            ini.writeString(Session, key, QString());
    };
    write(QStringLiteral("AuthKey"), record.authKey, false);
    write(QStringLiteral("Session"), record.session, false);
    write(QStringLiteral("CleDevis"), record.quoteKey, true);
    write(QStringLiteral("Url"), record.configuratorUrl, true);
    // One save for all four keys; writeString cannot throw here, so only the save can fail.
    ini.save();
    return notStored;
}
