#pragma once

#include <QProcess>

// Makes a server started by a test end with the test process, even when the test crashes or
// is killed, so that no php or stunnel is left listening behind it.
void endWithThisProcess(QProcess &process);

// Asks the process to end, then kills it if it has not within three seconds.
void stopProcess(QProcess &process);
