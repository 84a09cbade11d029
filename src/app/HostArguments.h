#pragma once

#include <QStringList>

// The arguments the host passed, after the program's name, exactly as many as it passed. Taken
// before Qt sees the command line: Qt removes options of its own ("-style x", "-reverse"), and a
// host path may look like one.
QStringList hostArgumentsBeforeQt(int argc, char *argv[]);

// Completes the list once the application exists (on Windows the arguments are read from the
// Unicode command line, which only the application object gives).
QStringList hostArgumentsWithQt(const QStringList &beforeQt);
