#include "HostArguments.h"

#include <QCoreApplication>

QStringList hostArgumentsBeforeQt(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]); // as Qt itself decodes them on Unix
    return arguments;
}

QStringList hostArgumentsWithQt(const QStringList &beforeQt)
{
#ifdef Q_OS_WIN
    // argv is in the ANSI code page, where a path may lose letters. The application was given
    // the program's name only, so Qt has removed nothing and returns the whole Unicode command
    // line.
    Q_UNUSED(beforeQt);
    return QCoreApplication::arguments().mid(1);
#else
    return beforeQt;
#endif
}
