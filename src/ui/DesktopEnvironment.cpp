#include "DesktopEnvironment.h"

#include "GetWSQuonNetPortType.h"
#include "OverrideCursor.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#endif

namespace {

// Texts from the service or a file name may look like HTML ("<b>", "<DV12>"): shown as rich
// text they would lose words and line breaks, and links would become clickable.
// The module speaks French whatever the system's language, so its buttons do too; Qt's own
// button texts follow Qt's translations, which the module does not ship.
void prepare(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
    const std::pair<QMessageBox::StandardButton, const char16_t *> frenchTexts[] = {
        {QMessageBox::Ok, u"OK"}, {QMessageBox::Yes, u"Oui"}, {QMessageBox::No, u"Non"}};
    for (const auto &[which, text] : frenchTexts) {
        if (QAbstractButton *button = box.button(which))
            button->setText(QString::fromUtf16(text));
    }
}

} // namespace

void showModuleMessage(QWidget *parent, const QString &text)
{
    const OverrideCursor arrow(Qt::ArrowCursor); // the window may be waiting behind the box
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    prepare(box);
    box.exec();
}

void openInBrowser(const QString &address)
{
#ifdef Q_OS_WIN
    // The shell's "open" takes the address as it is; Qt's openUrl would re-encode it first.
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t *>(address.utf16()), L"",
                  nullptr, SW_SHOWNORMAL);
#else
    // The desktop's opener gets the address as one argument; Qt's openUrl would re-encode it.
    QProcess::startDetached(QStringLiteral("xdg-open"), {address});
#endif
}

SessionEnvironment desktopEnvironment(QWidget *dialogParent, const SiteAddresses &sites)
{
    const QPointer<QWidget> parent(dialogParent);
    SessionEnvironment environment;
    environment.showMessage = [parent](const QString &text) {
        showModuleMessage(parent, text);
    };
    environment.askYesNo = [parent](const QString &text) {
        const OverrideCursor arrow(Qt::ArrowCursor);
        QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text,
                        QMessageBox::Yes | QMessageBox::No, parent);
        prepare(box);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    };
    environment.openUrl = openInBrowser;
    environment.serviceFactory = [origin = sites.service](const HttpTimeouts &timeouts,
                                                          const ExchangeObserver &observer) {
        return GetWSQuonNetPortType(false, QString(), nullptr, origin, timeouts, observer);
    };
    environment.now = [] {
        return QDateTime::currentDateTime();
    };
    environment.locale = QLocale::system();
    environment.executableDir = QCoreApplication::applicationDirPath();
    return environment;
}
