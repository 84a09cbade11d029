#include "HostArguments.h"

#include <QProcess>
#include <QtTest>

#include <cstdio>

// The host's two paths as the module reads them from a real command line: this program starts
// itself with the arguments of each case and, as the child, prints what it read.
class TestHostArguments : public QObject
{
    Q_OBJECT

private slots:
    void readAsPassed_data();
    void readAsPassed();
};

void TestHostArguments::readAsPassed_data()
{
    QTest::addColumn<QStringList>("arguments");

    // Letters outside Windows-1252 ("Łódź") are lost in the ANSI argv: the Unicode command line
    // must be the one read.
    QTest::newRow("two_paths_with_blanks_accents_and_letters_outside_the_code_page")
        << QStringList{"C:\\Users\\Poste été\\Devis Łódź\\lignes devis.xml",
                       "\\\\serveur\\partage\\Tavrel config.ini"};
    QTest::newRow("paths_that_look_like_qt_options") << QStringList{"-reverse", "-style=fusion"};
    QTest::newRow("one_argument") << QStringList{"C:\\Devis\\lignes.xml"};
    QTest::newRow("three_arguments") << QStringList{"a.xml", "b.ini", "c"};
    QTest::newRow("no_argument") << QStringList();
}

void TestHostArguments::readAsPassed()
{
    QFETCH(QStringList, arguments);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVREL_PRINT_HOST_ARGUMENTS"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QVERIFY2(child.waitForFinished(60'000), qPrintable(child.errorString()));
    QCOMPARE(child.exitCode(), 0);
    // A Windows console writes CR LF.
    const QString printed = QString::fromUtf8(child.readAllStandardOutput()).remove(u'\r');
    QCOMPARE(printed.split(u'\n', Qt::SkipEmptyParts), arguments);
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("TAVREL_PRINT_HOST_ARGUMENTS")) {
        for (const QString &argument : hostArguments(argc, argv))
            std::printf("%s\n", argument.toUtf8().constData());
        return 0;
    }
    QCoreApplication application(argc, argv);
    TestHostArguments test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostarguments.moc"
