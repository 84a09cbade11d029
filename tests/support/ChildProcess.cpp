/*
 * Ties a test's child processes to the test's life and stops them, asking politely before killing.
 */
#include "ChildProcess.h"

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

void endWithThisProcess(QProcess &process)
{
#ifdef Q_OS_LINUX
    // The modifier runs in the child before exec, so the kernel sends it SIGTERM once the parent
    // dies.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#else
    Q_UNUSED(process);
#endif
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}
