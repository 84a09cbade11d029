#include "DesktopEnvironment.h"

#include "GetWSQuonNetPortType.h"
#include "OverrideCursor.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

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

void showAddressMessage(QWidget *parent, const QString &text, const QString &address)
{
    const OverrideCursor arrow(Qt::ArrowCursor);
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok, parent);
    prepare(box);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton *copy = box.addButton(QStringLiteral("Copier l'adresse"), QMessageBox::ActionRole);
    box.setDefaultButton(copy);
    box.exec();
    if (box.clickedButton() == copy)
        QGuiApplication::clipboard()->setText(address);
}

bool offerModuleRetry(QWidget *parent, const QString &text)
{
    const OverrideCursor arrow(Qt::ArrowCursor);
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text,
                    QMessageBox::NoButton, parent);
    prepare(box);
    QPushButton *again = box.addButton(QStringLiteral("Réessayer"), QMessageBox::AcceptRole);
    QPushButton *close = box.addButton(QStringLiteral("Fermer"), QMessageBox::RejectRole);
    box.setDefaultButton(again);
    box.setEscapeButton(close);
    box.exec();
    return box.clickedButton() == again;
}

#ifdef Q_OS_WIN
namespace {

// The system's text for a Windows error code, in the system's language, with the code.
QString windowsErrorText(DWORD code)
{
    wchar_t *buffer = nullptr;
    const DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = size ? QString::fromWCharArray(buffer, int(size)).trimmed() : QString();
    LocalFree(buffer);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("erreur Windows %1").arg(code)
                          : QStringLiteral("%1, erreur Windows %2").arg(text).arg(code);
}

} // namespace

BrowserLaunch openInBrowser(const QString &address)
{
    // The shell's "open" takes the address as it is; Qt's openUrl would re-encode it first.
    // No error box of the shell's own: the module tells the fitter, in French, with the address.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = reinterpret_cast<const wchar_t *>(address.utf16());
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info))
        return {};
    return {false, windowsErrorText(GetLastError())};
}
#else
BrowserLaunch openInBrowser(const QString &address)
{
    // The desktop's opener gets the address as one argument; Qt's openUrl would re-encode it.
    // It runs detached, since it may wait on the browser it starts for as long as that runs; a
    // shell around it leaves its exit code in a file, read for a few seconds: an opener that
    // failed says so at once, one still at work has found a browser.
    const QTemporaryDir dir;
    const QString codeFile = dir.filePath(QStringLiteral("code"));
    const QString script =
        QStringLiteral(R"(xdg-open "$1"; code=$?; { echo $code > "$2"; } 2>/dev/null)");
    if (!dir.isValid() || !QProcess::startDetached(QStringLiteral("/bin/sh"),
                                                   {QStringLiteral("-c"), script,
                                                    QStringLiteral("sh"), address, codeFile}))
        return {false, QStringLiteral("le programme xdg-open n'a pas pu être lancé")};

    // The code is whole once its line has ended.
    const auto writtenCode = [&codeFile]() -> QByteArray {
        QFile code(codeFile);
        const QByteArray line = code.open(QIODevice::ReadOnly) ? code.readAll() : QByteArray();
        return line.endsWith('\n') ? line.trimmed() : QByteArray();
    };
    const QDeadlineTimer deadline(std::chrono::seconds(3));
    QByteArray code = writtenCode();
    while (code.isEmpty() && !deadline.hasExpired()) {
        QEventLoop pause;
        QTimer::singleShot(std::chrono::milliseconds(20), &pause, &QEventLoop::quit);
        pause.exec(QEventLoop::ExcludeUserInputEvents);
        code = writtenCode();
    }
    if (code.isEmpty())
        return {};
    const int exitCode = code.toInt();
    if (exitCode == 0)
        return {};
    if (exitCode == 127)
        return {false, QStringLiteral("le programme xdg-open est introuvable")};
    return {false, QStringLiteral("xdg-open a échoué, code de sortie %1").arg(exitCode)};
}
#endif

SessionEnvironment desktopEnvironment(QWidget *dialogParent, const SiteAddresses &sites)
{
    const QPointer<QWidget> parent(dialogParent);
    SessionEnvironment environment;
    environment.showMessage = [parent](const QString &text) {
        showModuleMessage(parent, text);
    };
    environment.offerRetry = [parent](const QString &text) {
        return offerModuleRetry(parent, text);
    };
    environment.askYesNo = [parent](const QString &text) {
        const OverrideCursor arrow(Qt::ArrowCursor);
        QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text,
                        QMessageBox::Yes | QMessageBox::No, parent);
        prepare(box);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    };
    environment.showAddress = [parent](const QString &text, const QString &address) {
        showAddressMessage(parent, text, address);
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
