#pragma once

#include <QString>
#include <QStringList>

// What the host asks of this run, as its configuration file says it.
struct HostConfiguration
{
    QString hostVersion;    // General/Version, "0" when absent
    bool insertMode = true; // General/ModeInsert: false reopens the quote of section Update
    QString userId;         // Utilisateur/Identifiant
    QString artisanCode;    // Utilisateur/CodeArtisan
    QString savedAuthKey;   // Session/AuthKey, saved by the previous run
    QString savedSession;   // Session/Session, saved by the previous run
    QString familyCode;     // Configurateur/Famille
    QString updateUrl;      // Update/Url, read in update mode only
    QString updateQuoteKey; // Update/CleDevis, read in update mode only
};

// The outcome of reading the host's configuration file. The module is not configured when the
// file is missing, or when a section Utilisateur, Session or Configurateur is missing or holds no
// key; the values of the sections that are there are read all the same.
struct ConfigReading
{
    bool fileMissing = false;
    QStringList missingSections; // in the order Utilisateur, Session, Configurateur
    HostConfiguration values;

    bool isConfigured() const { return !fileMissing && missingSections.isEmpty(); }
};

// Reads the host's configuration file at path with the Windows profile rules. Throws the
// IniFile's read error when a file is there but cannot be read.
ConfigReading readModuleConfig(const QString &path);

// The session record the module leaves in the host's file for the next run and for the host.
struct SessionRecord
{
    QString authKey;
    QString session;
    QString quoteKey;
    QString configuratorUrl; // without the one-time web login

    bool operator==(const SessionRecord &) const = default;
};

// Writes the record as Session/AuthKey, Session, CleDevis and Url into the configuration file in
// one replace, keeping every other byte of the host's file. Does nothing when no file exists at
// path. Throws FileReadError or FileWriteError, leaving the file as it was. A value holding CR,
// LF or NUL cannot be stored: AuthKey and Session then keep their old value, CleDevis and Url
// are left empty; returns those keys ("Session/AuthKey"), the others are written.
QStringList writeSessionRecord(const QString &path, const SessionRecord &record);
