#pragma once

#include "SessionEnvironment.h"
#include "SiteAddresses.h"

class QWidget;

// The desktop's side of a run: message boxes parented to dialogParent, the default browser, the
// system clock and regional format, the executable's folder and the service at sites.service.
SessionEnvironment desktopEnvironment(QWidget *dialogParent, const SiteAddresses &sites);

// The module's message box: plain text, the application's name as its title, an OK button.
void showModuleMessage(QWidget *parent, const QString &text);

// The module's message for a failure that may pass: « Réessayer » (the default, Enter) and
// « Fermer » (Escape, and the box's close button); true only for « Réessayer ».
bool offerModuleRetry(QWidget *parent, const QString &text);

// The module's message with an address the fitter can copy: the text selectable, and a button
// « Copier l'adresse » that puts the address on the clipboard.
void showAddressMessage(QWidget *parent, const QString &text, const QString &address);

// Hands the address to the default browser as it is (no re-encoding of what the service and
// the host composed), and says with the system's reason when no browser took it.
BrowserLaunch openInBrowser(const QString &address);
