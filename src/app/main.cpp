// The host starts the module with two paths: the quote lines file to write, then the module's
// configuration file. The exit code is always 0, unless the module crashes: the host learns the
// outcome from the files.

#include "CrashReport.h"
#include "DesktopEnvironment.h"
#include "HostArguments.h"
#include "MainWindow.h"
#include "ModuleVersion.h"
#include "RunJournal.h"

#include <QApplication>
#include <QDir>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include "DllSearch.h"
#endif
#ifdef TAVREL_FAULT_ON_PURPOSE
#include "FaultOnPurpose.h"
#endif

namespace {

// The sites this build talks to, from the build's definitions (see src/app/CMakeLists.txt).
SiteAddresses builtSites()
{
    return {QStringLiteral(TAVREL_SERVICE_ORIGIN), QStringLiteral(TAVREL_CREATION_CONFIGURATOR),
            QStringLiteral(TAVREL_EQUIPMENT_CONFIGURATOR),
            QStringLiteral(TAVREL_PARTITION_CONFIGURATOR), QStringLiteral(TAVREL_GATEWAY_ORIGIN)};
}

void tell(RunJournal &journal, const QString &text)
{
    journal.write(QStringLiteral("Message : ") + text);
    showModuleMessage(nullptr, text);
}

void writeStart(RunJournal &journal, const QStringList &arguments)
{
    journal.writeUnmasked(QStringLiteral("Début : Module_Tavrel %1.%2 du %3, Qt %4, %5")
                              .arg(moduleVersion, moduleRevision, moduleDate,
                                   QString::fromLatin1(qVersion()), QSysInfo::prettyProductName()));
    QString line = QStringLiteral("Arguments :");
    for (const QString &argument : arguments)
        line += QStringLiteral(" « %1 »").arg(QDir::toNativeSeparators(argument));
    journal.writeUnmasked(line);
}

// Checks the host's arguments and the build's sites, then runs the window until it closes.
void run(const std::shared_ptr<RunJournal> &journal, const QStringList &arguments)
{
    if (arguments.size() != 2) {
        tell(*journal, QStringLiteral("Verifiez vos paramètres !\n1. Fichier temp.\n"
                                      "2. Fichier config Tavrel."));
        return;
    }

    const SiteAddresses sites = builtSites();
    if (const auto problem = sites.problem()) {
        tell(*journal, *problem);
        return;
    }

    try {
        SessionEnvironment environment = desktopEnvironment(nullptr, sites);
        environment.journal = journal;
        MainWindow window(std::move(environment), sites, arguments.at(0), arguments.at(1));
        window.show();
        window.activateWindow();
        QApplication::exec();
    } catch (const std::exception &error) {
        tell(*journal, QString::fromUtf8(error.what()));
    } catch (...) {
        tell(*journal, QString());
    }
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // First, before anything is loaded on demand.
    loadDllsOnlyFromProgramAndSystem();
#endif
    const QStringList arguments = hostArguments(argc, argv);
    // Qt gets the program's name alone, so that it takes none of the host's arguments for one
    // of its own options.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Module_Tavrel"));

    const auto journal = std::make_shared<RunJournal>(defaultJournalFolder());
    // From here a fault ends the journal with what happened.
    reportCrashes(journal->filePath());
    writeStart(*journal, arguments);
#ifdef TAVREL_FAULT_ON_PURPOSE
    faultIfAsked();
#endif
    run(journal, arguments);
    journal->writeUnmasked(QStringLiteral("Fin"));
    return 0;
}
