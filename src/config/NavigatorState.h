#pragma once

#include <QString>

// Everything one run of the module knows: the two paths from the command line, the values read
// from the host's configuration file and the session the module opened. The main window holds
// it; the configuration reader and the write-back work on it.
struct NavigatorState
{
    // SessionState: -1 while no configurator address is known, 2 once it is.
    static constexpr int NoSession = -1;
    static constexpr int SessionOpened = 2;

    bool SessionFailed = false;
    QString UserId;
    QString AuthPass;
    QString ArtisanCode;
    QString GatewayUrl;
    QString UniqKey;
    QString HostVersion;
    int SessionState = NoSession;
    QString CurrentAuthKey;
    QString CurrentSession;
    QString QuoteKey;
    QString LaunchUrl;
    QString WebLogin;
    QString SavedAuthKey;
    QString SavedSession;
    bool InsertMode = false;
    QString FamilyCode;
    QString ConfiguratorUrl;
    QString TempFilePath;
    QString ConfigFilePath;
};
