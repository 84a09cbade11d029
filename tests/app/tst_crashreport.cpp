#include "../common/TestFiles.h"
#include "CrashReport.h"
#include "Minidump.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

// A module that faults tells support how: the journal's last line, and on Windows a minidump
// beside it, the newest kept. The module is the test build's local one, which faults on purpose
// as TAVREL_FAULT_ON_PURPOSE says.
class TestCrashReport : public QObject
{
    Q_OBJECT

private slots:
    void faultIsReported_data();
    void faultIsReported();
    void oldestDumpsDeleted();
};

void TestCrashReport::faultIsReported_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("line");   // what the journal's last line says after "Arrêt anormal"
    QTest::addColumn<QString>("module"); // where the fault happened, in the dump's module list
    QTest::addColumn<quint32>("code");   // the dump's exception code
#ifdef Q_OS_WIN
    QTest::newRow("in_the_program")
        << QByteArray("program") << "exception 0xC0000005 dans Module_Tavrel_local.exe (+0x"
        << "Module_Tavrel_local.exe" << 0xC0000005u;
    QTest::newRow("in_a_library") << QByteArray("library")
                                  << "exception 0xC0000005 dans msvcrt.dll (+0x"
                                  << "msvcrt.dll" << 0xC0000005u;
    QTest::newRow("abort") << QByteArray("abort") << "exception 0x40000015 dans msvcrt.dll (+0x"
                           << "msvcrt.dll" << 0x40000015u;
#else
    QTest::newRow("in_the_program") << QByteArray("program") << "signal 11 (SIGSEGV)"
                                    << "" << 0u;
    QTest::newRow("abort") << QByteArray("abort") << "signal 6 (SIGABRT)"
                           << "" << 0u;
#endif
}

void TestCrashReport::faultIsReported()
{
    QFETCH(QByteArray, fault);
    QFETCH(QString, line);
    QFETCH(QString, module);
    QFETCH(quint32, code);

    QTemporaryDir work;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVREL_FAULT_ON_PURPOSE"), QString::fromLatin1(fault));
#ifdef Q_OS_WIN
    // The module's journals are in the user's local application data, which Windows names.
    const QString journals = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/Module_Tavrel/journal");
#else
    environment.insert(QStringLiteral("XDG_DATA_HOME"), work.path());
    // Not UTC, so that the line's local time is seen to be the journal's.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Paris"));
    const QString journals = work.filePath(QStringLiteral("Module_Tavrel/journal"));
#endif
    // Older dumps than the module keeps; it makes room for its own.
    QDir().mkpath(journals);
    QStringList planted;
    for (int day = 1; day <= keptCrashDumps + 1; ++day) {
        planted << QDir(journals).filePath(
            QStringLiteral("journal_2001-01-%1_00-00-00-000_1.dmp").arg(day, 2, 10, QChar(u'0')));
        writeBytes(planted.last(), "old");
    }
    const auto removePlanted = qScopeGuard([&] {
        for (const QString &path : planted)
            QFile::remove(path);
    });

    // The user's folder may hold dumps of earlier runs too.
    const auto dumpsNow = [&] {
        return QDir(journals).entryList({QStringLiteral("journal_*.dmp")}, QDir::Files, QDir::Name);
    };
    QStringList expectedDumps = dumpsNow();

    QProcess process;
    process.setProcessEnvironment(environment);
#ifdef Q_OS_UNIX
    // No core file from a fault made on purpose.
    process.setChildProcessModifier([] {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
    });
#endif
    process.start(
        QStringLiteral(TAVREL_FAULTING_MODULE),
        {work.filePath(QStringLiteral("lignes.xml")), work.filePath(QStringLiteral("config.ini"))});
    QVERIFY(process.waitForStarted());
    const qint64 pid = process.processId();
    QVERIFY(process.waitForFinished(120000));
    // A sanitizer that reports the fault ends the process itself, with an exit code.
    QVERIFY2(process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0,
             process.readAllStandardError().constData());

    const QStringList names =
        QDir(journals).entryList({QStringLiteral("journal_*_%1.txt").arg(pid)}, QDir::Files);
    QCOMPARE(names.size(), 1);
    const QString journalPath = QDir(journals).filePath(names.first());
    const QString dumpPath = crashDumpPath(journalPath);
    planted << journalPath << dumpPath;
    const QByteArray journal = readBytes(journalPath);
    QVERIFY2(journal.endsWith("\r\n"), journal.constData());
    const QString last = QString::fromUtf8(journal.sliced(0, journal.size() - 2))
                             .section(QStringLiteral("\r\n"), -1);
    QVERIFY2(last.contains(QStringLiteral("  Arrêt anormal : ") + line), qPrintable(last));
    // Stamped as the journal's other lines, in the same local time.
    const QString before = QString::fromUtf8(journal).section(QStringLiteral("\r\n"), -3, -3);
    const auto stamp = [](const QString &text) {
        return QDateTime::fromString(text.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    };
    QVERIFY2(stamp(last).isValid() && stamp(before).isValid(), journal.constData());
    const qint64 after = stamp(before).msecsTo(stamp(last));
    QVERIFY2(after >= 0 && after < 60000, journal.constData());

#ifdef Q_OS_WIN
    QVERIFY2(
        last.endsWith(QStringLiteral(", rapport de plantage : ") + QFileInfo(dumpPath).fileName()),
        qPrintable(last));
    const std::optional<Minidump> dump = Minidump::read(readBytes(dumpPath));
    QVERIFY2(dump, qPrintable(dumpPath));
    QVERIFY(dump->threads >= 1);
    QVERIFY2(dump->modules.contains(QStringLiteral("Module_Tavrel_local.exe")) &&
                 dump->modules.contains(module, Qt::CaseInsensitive),
             qPrintable(dump->modules.join(u' ')));
    QCOMPARE(dump->exceptionCode, std::optional<quint32>(code));
    // The newest kept, this run's among them.
    expectedDumps << QFileInfo(dumpPath).fileName();
    expectedDumps.sort();
    QCOMPARE(dumpsNow(), expectedDumps.mid(expectedDumps.size() - keptCrashDumps));
#else
    Q_UNUSED(module);
    Q_UNUSED(code);
    QVERIFY(!QFile::exists(dumpPath));
#endif
}

void TestCrashReport::oldestDumpsDeleted()
{
    // Dumps sort by their names, the runs' start; a file of any other name is never touched.
    QTemporaryDir dir;
    const QStringList others = {"journal_2001-01-01_00-00-00-000_1.txt", "notes.dmp",
                                "journal_2001-01-01.dmp",
                                "journal_2001-01-01_00-00-00-000_1.dmp.txt"};
    QStringList dumps;
    for (int day = 1; day <= 7; ++day)
        dumps << QStringLiteral("journal_2001-01-%1_00-00-00-000_42.dmp")
                     .arg(day, 2, 10, QChar(u'0'));
    for (const QString &name : others + dumps)
        writeBytes(dir.filePath(name), "x");

    deleteOldestCrashDumps(dir.path(), 4);
    QStringList expected = others + dumps.mid(3);
    expected.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
}

QTEST_GUILESS_MAIN(TestCrashReport)
#include "tst_crashreport.moc"
