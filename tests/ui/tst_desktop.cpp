#include "../common/ExampleSites.h"
#include "../common/TestFiles.h"
#include "../common/Wine.h"
#include "DesktopEnvironment.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The desktop's side of a run, as the fitter meets it: the message boxes and the question, and
// what the browser is handed.
class TestDesktop : public QObject
{
    Q_OBJECT

private:
    const SiteAddresses sites = exampleSites();
    // Runs inspect on the dialog once it is open, then presses the button whose text is answer;
    // without such a button the dialog is closed all the same and missing names the answer.
    static void whenDialogOpens(const std::function<void(QMessageBox &)> &inspect,
                                const QString &answer, QString &missing)
    {
        QTimer::singleShot(0, [=, &missing] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                missing = QStringLiteral("no message box open");
                return;
            }
            inspect(*box);
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == answer)
                    return button->click();
            }
            missing = QStringLiteral("no button ") + answer;
            box->done(-1);
        });
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Module_Tavrel")); }
    void init()
    {
        // The offscreen platform says so of every dialog; it is no fault of ours.
        QTest::failOnWarning(QRegularExpression(
            QStringLiteral("^(?!This plugin does not support propagateSizeHints).*")));
    }
    void messageIsPlainTextInFrench();
    void questionSpeaksFrenchWithYesAsDefault_data();
    void questionSpeaksFrenchWithYesAsDefault();
    void browserGetsTheAddressAsItIs_data();
    void browserGetsTheAddressAsItIs();
    void browserThatCannotOpenSaysWhy_data();
    void browserThatCannotOpenSaysWhy();
    void addressMessageCopiesTheAddress();
};

void TestDesktop::messageIsPlainTextInFrench()
{
    // Tags and ampersands from a server stay text: no lost words, no clickable link.
    const QString text =
        QStringLiteral("Devis <DV12> refusé : <b>gras</b> & <a href=\"x\">lien</a>\n"
                       "seconde ligne");
    QString missing;
    QString shownText;
    Qt::TextFormat format = Qt::AutoText;
    QStringList buttons;
    whenDialogOpens(
        [&](QMessageBox &box) {
            shownText = box.text();
            format = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->textFormat();
            for (const QAbstractButton *button : box.buttons())
                buttons << button->text();
            QCOMPARE(box.windowTitle(), QStringLiteral("Module_Tavrel"));
        },
        QStringLiteral("OK"), missing);
    desktopEnvironment(nullptr, sites).showMessage(text);
    QCOMPARE(missing, QString());
    QCOMPARE(shownText, text);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(buttons, QStringList{"OK"});
}

void TestDesktop::questionSpeaksFrenchWithYesAsDefault_data()
{
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<bool>("answer");
    QTest::newRow("oui") << "Oui" << true;
    QTest::newRow("non") << "Non" << false;
}

void TestDesktop::questionSpeaksFrenchWithYesAsDefault()
{
    QFETCH(QString, pressed);
    QFETCH(bool, answer);
    QString missing;
    QStringList buttons;
    QString defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenDialogOpens(
        [&](QMessageBox &box) {
            for (const QAbstractButton *button : box.buttons())
                buttons << button->text();
            defaultButton = box.defaultButton()->text();
            icon = box.icon();
        },
        pressed, missing);
    const bool answered = desktopEnvironment(nullptr, sites)
                              .askYesNo(QStringLiteral("Voulez-vous télécharger le PDF Tavrel ?"));
    QCOMPARE(missing, QString());
    QCOMPARE(answered, answer);
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Non", "Oui"}));
    QCOMPARE(defaultButton, QStringLiteral("Oui"));
    QCOMPARE(icon, QMessageBox::Information);
}

void TestDesktop::browserGetsTheAddressAsItIs_data()
{
    QTest::addColumn<QString>("address");
    // What Wine's browser bridge (winebrowser, between ShellExecuteW and the Unix opener) hands
    // on, where it differs: it re-reads the address with a URL parser, escaping what the parser
    // escapes, loses a double quote to its command line's quoting, and takes an address the
    // parser refuses for a host name, putting "http://" before it. Windows hands the address
    // to the default browser as it is.
    QTest::addColumn<QString>("wineHandsOn");

    const QString base =
        QStringLiteral("https://creation.example/3d/index.php?brand=T&sessionQuon=");
    QTest::newRow("all_together") << base + "ab cd|%zz é\"x"
                                  << "http://" + base + "ab cd|%zz éx";
    QTest::newRow("blank") << base + "ab cd" << base + "ab%20cd";
    QTest::newRow("pipe") << base + "a|b" << base + "a%7Cb";
    QTest::newRow("percent_without_hex_digits") << base + "%zz"
                                                << "http://" + base + "%zz";
    QTest::newRow("accent") << base + "é" << QString();
    QTest::newRow("double_quote") << base + "a\"b" << base + "ab";
}

void TestDesktop::browserGetsTheAddressAsItIs()
{
    QFETCH(QString, address);
    QFETCH(QString, wineHandsOn);
#ifdef Q_OS_WIN
    // The address goes to the system's browser through ShellExecuteW; under Wine that ends in
    // the Unix opener. tools/windows/wine-test.sh puts a stand-in for it first on Wine's Unix
    // PATH, which appends each address it is handed to this file, one a line.
    const QString log = qEnvironmentVariable("TAVREL_TEST_BROWSER_LOG");
    if (log.isEmpty())
        QFAIL("TAVREL_TEST_BROWSER_LOG is not set: run this test through "
              "tools/windows/wine-test.sh");
    const QByteArray before = readBytes(log);
    openInBrowser(address);
    // winebrowser takes seconds to start.
    QTRY_VERIFY_WITH_TIMEOUT(readBytes(log) != before && readBytes(log).endsWith('\n'), 60000);
    QByteArray lines = readBytes(log);
    lines.chop(1);
    const QString expected = runsUnderWine() && !wineHandsOn.isNull() ? wineHandsOn : address;
    QCOMPARE(QString::fromUtf8(lines.mid(lines.lastIndexOf('\n') + 1)), expected);
#else
    Q_UNUSED(wineHandsOn);
    // A stand-in opener first on PATH records what it is handed.
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("opened"));
    writeBytes(bin.filePath(QStringLiteral("xdg-open")),
               "#!/bin/sh\nprintf '%s' \"$1\" > \"" + record.toUtf8() + ".part\" && mv \"" +
                   record.toUtf8() + ".part\" \"" + record.toUtf8() + "\"\n");
    QFile::setPermissions(bin.filePath(QStringLiteral("xdg-open")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);

    openInBrowser(address);
    QTRY_VERIFY(QFile::exists(record));
    qputenv("PATH", path);
    QCOMPARE(QString::fromUtf8(readBytes(record)), address);
#endif
}

void TestDesktop::browserThatCannotOpenSaysWhy_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("opener"); // the stand-in's script; empty: none on PATH
    QTest::addColumn<QString>("reason");    // how it begins
#ifdef Q_OS_WIN
    // No program is registered for the scheme: Windows' own code for it, in its words.
    QTest::newRow("scheme_without_association")
        << "tavrel-inconnu:devis?sessionQuon=WL" << QByteArray() << "";
#else
    const QString address = QStringLiteral("https://creation.example/3d/?sessionQuon=WL");
    QTest::newRow("opener_that_fails")
        << address << QByteArray("#!/bin/sh\nexit 3\n") << "xdg-open a échoué, code de sortie 3";
    QTest::newRow("no_opener") << address << QByteArray()
                               << "le programme xdg-open est introuvable";
#endif
}

void TestDesktop::browserThatCannotOpenSaysWhy()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, opener);
    QFETCH(QString, reason);
#ifdef Q_OS_WIN
    Q_UNUSED(opener);
    const BrowserLaunch launch = openInBrowser(address);
    QVERIFY(!launch.opened);
    QVERIFY2(launch.reason.contains(QStringLiteral("erreur Windows ")), qPrintable(launch.reason));
    QVERIFY(launch.reason.startsWith(reason));
#else
    QTemporaryDir bin;
    if (!opener.isEmpty()) {
        writeBytes(bin.filePath(QStringLiteral("xdg-open")), opener);
        QFile::setPermissions(bin.filePath(QStringLiteral("xdg-open")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8()); // nothing else: no system opener either
    const BrowserLaunch launch = openInBrowser(address);
    qputenv("PATH", path);
    QVERIFY(!launch.opened);
    QCOMPARE(launch.reason, reason);
#endif
}

void TestDesktop::addressMessageCopiesTheAddress()
{
    const QString address = QStringLiteral("https://creation.example/3d/?sessionQuon=WL-42");
    QApplication::clipboard()->clear();
    QString missing;
    QStringList buttons;
    bool selectable = false;
    whenDialogOpens(
        [&](QMessageBox &box) {
            for (const QAbstractButton *button : box.buttons())
                buttons << button->text();
            selectable = box.textInteractionFlags() & Qt::TextSelectableByMouse;
            QCOMPARE(box.windowTitle(), QStringLiteral("Module_Tavrel"));
        },
        QStringLiteral("Copier l'adresse"), missing);
    desktopEnvironment(nullptr, sites).showAddress(QStringLiteral("Ouvrez :\n") + address, address);
    QCOMPARE(missing, QString());
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Copier l'adresse", "OK"}));
    QVERIFY(selectable);
    QCOMPARE(QApplication::clipboard()->text(), address);
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
