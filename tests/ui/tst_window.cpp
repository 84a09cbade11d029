#include "../common/TestFiles.h"
#include "BuildAddresses.h"
#include "FakeService.h"
#include "FamilyTable.h"
#include "ScriptedEnvironment.h"
#include "TFrmNavig.h"
#include "VersionCheck.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

// The window as the fitter sees it, the family table behind its pictures, and the steps of the
// session opening that need no service.
class TestWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString writeConfig(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        writeBytes(path, bytes);
        return path;
    }
    static QStringList visiblePictures(const TFrmNavig &window)
    {
        QStringList names;
        for (const QLabel *picture : window.rangePictures) {
            if (!picture->isHidden())
                names << picture->objectName();
        }
        return names;
    }

private slots:
    void freshWindow();
    void enterPressesTheButtonWhichClosesWithoutSession();
    void familyLookup_data();
    void familyLookup();
    void familyAddresses();
    void versionCheck_data();
    void versionCheck();
    void activation_data();
    void activation();
    void sessionOpensOnceOnFirstActivation();
};

void TestWindow::freshWindow()
{
    ScriptedEnvironment script;
    TFrmNavig window(script.make(nullptr));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(),
             QStringLiteral("Configurateur Tavrel - Version 3.02 du 07/02/2024"));
    QCOMPARE(window.size(), QSize(490, 228));
    QCOMPARE(window.minimumSize(), window.maximumSize()); // not resizable
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(window.palette().color(QPalette::Window), QColor(Qt::white));

    QCOMPARE(window.imgLogo->geometry(), QRect(19, 16, 239, 81));
    QVERIFY(window.imgLogo->isVisible());
    QCOMPARE(window.imgLogo->pixmap().size(), QSize(239, 62)); // 635 x 166 scaled proportionally

    QCOMPARE(window.Label1->text(), QStringLiteral("Une fois votre chiffrage terminé veuillez : "));
    QVERIFY(window.Label1->font().bold());
    QCOMPARE(window.Label1->pos(), QPoint(19, 142));
    QVERIFY(window.Label1->width() >= window.Label1->sizeHint().width()); // nothing cut off

    QCOMPARE(window.btnRecuperer->text(), QStringLiteral("Récupérer le devis"));
    QCOMPARE(window.btnRecuperer->geometry(), QRect(19, 161, 240, 49));

    QCOMPARE(window.rangePictures.size(), 17);
    for (const QLabel *picture : window.rangePictures) {
        QVERIFY2(picture->isHidden(), qPrintable(picture->objectName()));
        QCOMPARE(picture->geometry(), QRect(280, 16, 190, 190));
        QVERIFY(picture->hasScaledContents());
        const QString code = picture->objectName().mid(QStringLiteral("imgFamille").size());
        QVERIFY(findFamily(code));
        QCOMPARE(picture->pixmap().size(),
                 code == QStringLiteral("B9") ? QSize(200, 200) : QSize(106, 106));
    }

    QCOMPARE(window.SessionState, -1);
    QCOMPARE(window.SessionFailed, false);
    QCOMPARE(window.InsertMode, false);
    QVERIFY(window.ConfiguratorUrl.isEmpty() && window.QuoteKey.isEmpty() && !window.ServiceProxy);
}

void TestWindow::enterPressesTheButtonWhichClosesWithoutSession()
{
    ScriptedEnvironment script;
    const QByteArray noSession = "[General]\r\nVersion=3\r\n";
    const QString config = writeConfig(noSession);
    TFrmNavig window(script.make(nullptr));
    window.setConfigFilePath(config);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnRecuperer->setFocus();
    QTest::keyClick(window.btnRecuperer, Qt::Key_Return);
    QVERIFY(!window.isVisible());
    QCOMPARE(script.messages, QStringList());
    QCOMPARE(readBytes(config), noSession); // no write-back without a session
}

void TestWindow::familyLookup_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("row"); // 1-based, 0 for none

    QTest::newRow("A6_first") << "A6" << 1;
    QTest::newRow("B0") << "B0" << 5;
    QTest::newRow("CF_between_B8_and_B9") << "CF" << 14;
    QTest::newRow("B9_after_CF") << "B9" << 15;
    QTest::newRow("C1_last") << "C1" << 17;
    QTest::newRow("lower_case_not_found") << "a6" << 0;
    QTest::newRow("leading_blank_not_found") << " A6" << 0;
    QTest::newRow("trailing_blank_not_found") << "A6 " << 0;
    QTest::newRow("empty_not_found") << "" << 0;
    QTest::newRow("unknown") << "ZZ" << 0;
}

void TestWindow::familyLookup()
{
    QFETCH(QString, code);
    QFETCH(int, row);
    const FamilyRow *found = findFamily(code);
    if (row == 0) {
        QVERIFY(!found);
    } else {
        QVERIFY(found);
        QCOMPARE(found, &FamilyTable().at(row - 1));
        QCOMPARE(found->picture, QStringLiteral("imgFamille") + code);
    }
}

void TestWindow::familyAddresses()
{
    const QStringList order{"A6", "A7", "A8", "A9", "B0", "B1", "B2", "B3", "B4",
                            "B5", "B6", "B7", "B8", "CF", "B9", "C0", "C1"};
    const QString creation = creationConfiguratorOrigin();
    const QString equipment = equipmentConfiguratorOrigin();
    const QString partition = partitionConfiguratorOrigin();
    const QStringList prefixes{
        creation + "/smartform/index2.php?", creation + "/3d/index.php?",
        equipment + "/configurateur/v2?",    creation + "/3d/index.php?",
        creation + "/3d/index.php?",         equipment + "/configurateur/v2?",
        equipment + "/configurateur/v2?",    equipment + "/configurateur/v2?",
        creation + "/3d/index.php?",         equipment + "/configurateur/v2?",
        partition + "/configurateur/v2?",    equipment + "/configurateur/v2?",
        equipment + "/configurateur/v2?",    equipment + "/configurateur/v2?",
        equipment + "/configurateur/v2?",    equipment + "/configurateur/v2?",
        equipment + "/configurateur/v2?"};

    QCOMPARE(FamilyTable().size(), 17);
    QSet<QString> rangeCodes;
    for (int i = 0; i < 17; ++i) {
        const FamilyRow &row = FamilyTable().at(i);
        QCOMPARE(row.code, order.at(i));
        QVERIFY2(row.address.startsWith(prefixes.at(i)), qPrintable(row.address));
        const QString query = row.address.mid(prefixes.at(i).size());
        if (row.code == QStringLiteral("B0")) {
            QCOMPARE(query, QStringLiteral("brand=T&sessionQuon="));
            continue;
        }
        static const QRegularExpression pattern(
            QStringLiteral("^brand=T&range=([^&]+)&sessionQuon=$"));
        const auto match = pattern.match(query);
        QVERIFY2(match.hasMatch(), qPrintable(query));
        rangeCodes.insert(match.captured(1));
    }
    QCOMPARE(rangeCodes.size(), 16);
}

void TestWindow::versionCheck_data()
{
    QTest::addColumn<QString>("hostVersion");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("same") << "3" << true;
    QTest::newRow("absent_reads_0") << "0" << false;
    QTest::newRow("leading_zero") << "03" << false;
    QTest::newRow("with_revision") << "3.0" << false;
    QTest::newRow("trailing_blank") << "3 " << false;
    QTest::newRow("empty") << "" << false;
}

void TestWindow::versionCheck()
{
    QFETCH(QString, hostVersion);
    QFETCH(bool, accepted);
    const auto message = versionMismatchMessage(hostVersion);
    QCOMPARE(!message.has_value(), accepted);
    if (message) {
        QCOMPARE(*message, "Veuillez mettre à jour votre logiciel ou votre module Tavrel\n\n"
                           " - Version utilisée par le logiciel Cobrelle : " +
                               hostVersion +
                               "\n"
                               " - Version du module Tavrel : 3\n");
    }
}

void TestWindow::activation_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<int>("sessionState");
    QTest::addColumn<bool>("windowOpen");
    QTest::addColumn<bool>("serviceBuilt");

    const QByteArray base =
        "[General]\r\nVersion=3\r\nModeInsert=1\r\n[Utilisateur]\r\nIdentifiant=u\r\n"
        "[Session]\r\nAuthKey=\r\n[Configurateur]\r\nFamille=A7\r\n";
    const QString notConfigured = QStringLiteral("Le configurateur Tavrel n'est pas configuré.");

    QTest::newRow("insert_known_family_opens_session")
        << base << QStringList() << QStringList{"imgFamilleA7"} << 2 << true << true;
    QTest::newRow("insert_unknown_family_no_picture_no_session")
        << QByteArray(base).replace("A7", "ZZ") << QStringList() << QStringList() << -1 << true
        << false;
    QTest::newRow("update_with_url_opens_session_whatever_the_family")
        << QByteArray(base).replace("ModeInsert=1", "ModeInsert=0").replace("A7", "ZZ") +
               "[Update]\r\nUrl=https://x/y?sessionQuon=\r\nCleDevis=Q\r\n"
        << QStringList() << QStringList() << 2 << true << true;
    QTest::newRow("update_empty_url_shows_picture_only")
        << QByteArray(base).replace("ModeInsert=1", "ModeInsert=0").replace("A7", "B9") +
               "[Update]\r\nUrl=\r\nCleDevis=Q\r\n"
        << QStringList() << QStringList{"imgFamilleB9"} << -1 << true << false;
    QTest::newRow("version_mismatch_closes")
        << QByteArray(base).replace("Version=3", "Version=2")
        << QStringList{*versionMismatchMessage(QStringLiteral("2"))} << QStringList() << -1 << false
        << false;
    QTest::newRow("missing_sections_close_after_one_message_each")
        << QByteArray("[General]\r\nVersion=3\r\n")
        << QStringList{notConfigured, notConfigured, notConfigured} << QStringList() << -1 << false
        << false;
}

void TestWindow::activation()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, pictures);
    QFETCH(int, sessionState);
    QFETCH(bool, windowOpen);
    QFETCH(bool, serviceBuilt);

    ScriptedEnvironment script;
    bool built = false;
    TFrmNavig window(script.make([&] {
        built = true;
        return std::make_shared<FakeService>();
    }));
    window.setConfigFilePath(writeConfig(config));
    window.show();
    window.FormActivate();

    QCOMPARE(script.messages, messages);
    QCOMPARE(visiblePictures(window), pictures);
    QCOMPARE(window.SessionState, sessionState);
    QCOMPARE(window.isVisible(), windowOpen);
    QCOMPARE(built, serviceBuilt);
    QCOMPARE(window.SessionFailed, false);
}

void TestWindow::sessionOpensOnceOnFirstActivation()
{
    ScriptedEnvironment script;
    auto service = std::make_shared<FakeService>();
    TFrmNavig window(script.make([&] { return service; }));
    window.setConfigFilePath(
        writeConfig("[General]\r\nVersion=3\r\n[Utilisateur]\r\nIdentifiant=u\r\n"
                    "[Session]\r\nAuthKey=\r\n[Configurateur]\r\nFamille=B0\r\n"));
    window.show();
    window.activateWindow();
    QTRY_COMPARE(script.openedUrls.size(), 1);

    // Coming back from the browser activates the window again: no second session.
    QEvent deactivate(QEvent::WindowDeactivate);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &deactivate);
    QCoreApplication::sendEvent(&window, &activate);
    QTest::qWait(50);
    QCOMPARE(script.openedUrls.size(), 1);
    QCOMPARE(service->calls.size(), 3); // Auth, InitCde, GoToIdweb
    QVERIFY(script.openedUrls.first().endsWith(
        QStringLiteral("/3d/index.php?brand=T&sessionQuon=WL-1")));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
