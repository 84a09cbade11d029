#pragma once

#include "SessionEnvironment.h"
#include "SiteAddresses.h"

class QWidget;

// The desktop's side of a run: message boxes parented to dialogParent, the default browser, the
// system clock and regional format, the executable's folder and the service at sites.service.
SessionEnvironment desktopEnvironment(QWidget *dialogParent, const SiteAddresses &sites);

// The module's message box: plain text, the application's name as its title, an OK button.
void showModuleMessage(QWidget *parent, const QString &text);

// Hands the address to the default browser as it is: no re-encoding of what the service and
// the host composed.
void openInBrowser(const QString &address);
