// The host starts the module with two paths: the quote lines file to write, then the module's
// configuration file. The exit code is always 0: the host learns the outcome from the files.

#include "DesktopEnvironment.h"
#include "HostArguments.h"
#include "MainWindow.h"

#include <QApplication>

namespace {

// The sites this build talks to, from the build's definitions (see src/app/CMakeLists.txt).
SiteAddresses builtSites()
{
    return {QStringLiteral(TAVREL_SERVICE_ORIGIN), QStringLiteral(TAVREL_CREATION_CONFIGURATOR),
            QStringLiteral(TAVREL_EQUIPMENT_CONFIGURATOR),
            QStringLiteral(TAVREL_PARTITION_CONFIGURATOR), QStringLiteral(TAVREL_GATEWAY_ORIGIN)};
}

} // namespace

int main(int argc, char *argv[])
{
    const QStringList arguments = hostArguments(argc, argv);
    // Qt gets the program's name alone, so that it takes none of the host's arguments for one
    // of its own options.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Module_Tavrel"));

    if (arguments.size() != 2) {
        showModuleMessage(nullptr, QStringLiteral("Verifiez vos paramètres !\n1. Fichier temp.\n"
                                                  "2. Fichier config Tavrel."));
        return 0;
    }

    const SiteAddresses sites = builtSites();
    if (const auto problem = sites.problem()) {
        showModuleMessage(nullptr, *problem);
        return 0;
    }

    try {
        MainWindow window(desktopEnvironment(nullptr, sites), sites, arguments.at(0),
                          arguments.at(1));
        window.show();
        window.activateWindow();
        QApplication::exec();
    } catch (const std::exception &error) {
        showModuleMessage(nullptr, QString::fromUtf8(error.what()));
    } catch (...) {
        showModuleMessage(nullptr, QString());
    }
    return 0;
}
