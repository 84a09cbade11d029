// The host starts the module with two paths: the quote lines file to write, then the module's
// configuration file. The exit code is always 0: the host learns the outcome from the files.

#include "NavigatorEnvironment.h"
#include "TFrmNavig.h"

#include <QApplication>
#include <QMessageBox>

namespace {

void showError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok);
    box.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Module_Tavrel"));

    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        NavigatorEnvironment::production(nullptr).showMessage(QStringLiteral(
            "Verifiez vos paramètres !\n1. Fichier temp.\n2. Fichier config Tavrel."));
        return 0;
    }

    try {
        TFrmNavig FrmNavig(NavigatorEnvironment::production(nullptr));
        FrmNavig.setTempFilePath(arguments.at(1));
        FrmNavig.setConfigFilePath(arguments.at(2));
        FrmNavig.show();
        FrmNavig.activateWindow();
        QApplication::exec();
    } catch (const std::exception &error) {
        showError(QString::fromUtf8(error.what()));
    } catch (...) {
        showError(QString());
    }
    return 0;
}
