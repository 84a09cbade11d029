#pragma once

#include <QStringList>

// The arguments the host passed, after the program's name, exactly as many as it passed. Read
// before Qt sees the command line: Qt removes options of its own ("-style x", "-reverse"), and a
// host path may look like one.
QStringList hostArguments(int argc, char *argv[]);
