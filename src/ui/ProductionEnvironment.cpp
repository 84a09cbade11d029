/*
 * Builds the desktop version of the window's environment: Qt message boxes for messages and Yes/No
 * questions, the default browser, the quote service proxy, and the system clock and locale.
 */
#include "NavigatorEnvironment.h"

#include "GetWSQuonNetPortType.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

NavigatorEnvironment NavigatorEnvironment::production(QWidget *dialogParent)
{
    // QPointer turns null once the parent widget is destroyed, so a later dialog then opens
    // without a parent instead of on a deleted widget.
    const QPointer<QWidget> parent(dialogParent);
    NavigatorEnvironment environment;
    environment.showMessage = [parent](const QString &text) {
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text,
                        QMessageBox::Ok, parent);
        box.exec();
    };
    environment.askYesNo = [parent](const QString &text) {
        QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text,
                        QMessageBox::Yes | QMessageBox::No, parent);
        box.setDefaultButton(QMessageBox::Yes);
        // Any outcome other than the Yes button, however the box was closed, gives false.
        return box.exec() == QMessageBox::Yes;
    };
    environment.openUrl = [](const QString &address) {
        // TolerantMode keeps the address as the service composed it: no re-encoding.
        QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
    };
    environment.serviceFactory = [] {
        return GetWSQuonNetPortType(false, QString(), nullptr);
    };
    environment.now = [] {
        return QDateTime::currentDateTime();
    };
    environment.locale = QLocale::system();
    environment.executableDir = QCoreApplication::applicationDirPath();
    return environment;
}
