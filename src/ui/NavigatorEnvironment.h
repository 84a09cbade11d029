#pragma once

#include "HttpTimeouts.h"
#include "WSQuonNetPortType.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

// What the main window reaches outside itself. Production uses the real desktop; tests script
// the dialogs, record the browser and fix the clock.
struct NavigatorEnvironment
{
    // Modal message with an OK button.
    std::function<void(const QString &text)> showMessage;
    // Modal question with Yes and No, Yes the default; true only for Yes.
    std::function<bool(const QString &text)> askYesNo;
    // Hands an address to the user's default browser, unchanged.
    std::function<void(const QString &address)> openUrl;
    // Builds the proxy of the quote web service.
    std::function<std::shared_ptr<WSQuonNetPortType>()> serviceFactory;
    // Local date and time, and the regional format they are written in.
    std::function<QDateTime()> now;
    QLocale locale;
    // The folder of the running executable, where the PDF folder lives.
    QString executableDir;
    // How long the PDF download may wait on the network.
    HttpTimeouts httpTimeouts;

    // The desktop's message boxes (parented to dialogParent), browser, clock and the real service.
    static NavigatorEnvironment production(QWidget *dialogParent);
};
