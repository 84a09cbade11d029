#include "../common/ExampleSites.h"
#include "../common/TestFiles.h"
#include "../session/FakeService.h"
#include "../session/ScriptedEnvironment.h"
#include "MainWindow.h"
#include "RunJournal.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The window as the fitter sees it and uses it: its look, the session opened on its first
// activation, the button.
class TestWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    const SiteAddresses sites = exampleSites();
    QString writeConfig(const QByteArray &bytes)
    {
        return writeFileIn(dir, QStringLiteral("config.ini"), bytes);
    }
    static QByteArray configFor(const QByteArray &family)
    {
        return "[General]\r\nVersion=3\r\n[Utilisateur]\r\nIdentifiant=u\r\n"
               "[Session]\r\nAuthKey=\r\n[Configurateur]\r\nFamille=" +
               family + "\r\n";
    }
    // The environment with a journal of its own, read back by usablePresses.
    SessionEnvironment journaled(SessionEnvironment environment)
    {
        journal = std::make_shared<RunJournal>(dir.filePath(QStringLiteral("journal")));
        environment.journal = journal;
        return environment;
    }
    std::shared_ptr<RunJournal> journal;
    // How many times the journal said that a press acts again: the scripts that play the
    // fitter press only once it has.
    qsizetype usablePresses() const
    {
        return QString::fromUtf8(readBytes(journal->filePath()))
            .count(QStringLiteral("Bouton « Récupérer le devis » utilisable"));
    }
    template <typename Widget> static Widget *part(const QWidget &window, const char *name)
    {
        auto *widget = window.findChild<Widget *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no %s in the window", name);
        return widget;
    }

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void freshWindow();
    void enterPressesTheButtonWhichClosesWithoutSession();
    void firstActivationOpensTheSessionOnce_data();
    void firstActivationOpensTheSessionOnce();
    void buttonRetrievesTheQuoteAndCloses();
};

void TestWindow::freshWindow()
{
    ScriptedEnvironment script;
    MainWindow window(script.make(nullptr), sites, dir.filePath("l.xml"), dir.filePath("c.ini"));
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

    const auto *logo = part<QLabel>(window, "logo");
    QCOMPARE(logo->geometry(), QRect(19, 16, 239, 81));
    QVERIFY(logo->isVisible());
    // 635 x 166 scaled proportionally, with a pixel for each of the screen's (QT_SCALE_FACTOR
    // plays a laptop at 150 % or 200 %): a picture of the window's size would be stretched by
    // the screen, and blurred.
    QCOMPARE(logo->pixmap().deviceIndependentSize().toSize(), QSize(239, 62));
    QCOMPARE(logo->pixmap().devicePixelRatio(), window.devicePixelRatioF());
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        QCOMPARE(window.devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());

    const auto *instruction = part<QLabel>(window, "instruction");
    QCOMPARE(instruction->text(), QStringLiteral("Une fois votre chiffrage terminé veuillez : "));
    QVERIFY(instruction->font().bold());
    QCOMPARE(instruction->pos(), QPoint(19, 142));
    QVERIFY(instruction->width() >= instruction->sizeHint().width()); // nothing cut off
    // An outline font: a bitmap one is blocky at any scale but 100 %.
    const QFontInfo used(instruction->font());
    QVERIFY2(QFontDatabase::isSmoothlyScalable(used.family(), used.styleName()),
             qPrintable(used.family()));

    const auto *button = part<QPushButton>(window, "retrieveButton");
    QCOMPARE(button->text(), QStringLiteral("Récupérer le devis"));
    QCOMPARE(button->geometry(), QRect(19, 161, 240, 49));
    QVERIFY(!button->isEnabled()); // until the opening has ended

    QVERIFY(part<QLabel>(window, "reopenConfigurator")->isHidden()); // nothing opened yet
    QCOMPARE(part<QLabel>(window, "stepLine")->text(), QString());   // nothing running

    const auto *picture = part<QLabel>(window, "rangePicture");
    QVERIFY(picture->isHidden()); // no family before the configuration is read
    QCOMPARE(picture->geometry(), QRect(280, 16, 190, 190));
    QVERIFY(picture->hasScaledContents());
}

void TestWindow::enterPressesTheButtonWhichClosesWithoutSession()
{
    // A family without a configurator: the opening ends without a session.
    ScriptedEnvironment script;
    const QByteArray config = configFor("ZZ");
    const QString configPath = writeConfig(config);
    MainWindow window(journaled(script.make(nullptr)), sites, dir.filePath("l.xml"), configPath);
    window.show();
    window.activateWindow();
    auto *button = part<QPushButton>(window, "retrieveButton");
    QTRY_VERIFY(button->isEnabled());
    QVERIFY(button->hasFocus());
    QCOMPARE(usablePresses(), 1);
    QTest::keyClick(button, Qt::Key_Return);
    QVERIFY(!window.isVisible());
    QCOMPARE(usablePresses(), 1); // closed: nothing more to press
    QCOMPARE(script.messages, QStringList());
    QCOMPARE(readBytes(configPath), config); // no write-back without a session
}

void TestWindow::firstActivationOpensTheSessionOnce_data()
{
    QTest::addColumn<QByteArray>("family");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QString>("browser");

    QTest::newRow("B0_without_range")
        << QByteArray("B0") << QSize(106, 106)
        << "https://creation.example/3d/index.php?brand=T&sessionQuon=WL-1";
    QTest::newRow("B9_larger_picture")
        << QByteArray("B9") << QSize(200, 200)
        << "https://equipement.example/configurateur/v2?brand=T&range=chaussures&sessionQuon=WL-1";
}

void TestWindow::firstActivationOpensTheSessionOnce()
{
    QFETCH(QByteArray, family);
    QFETCH(QSize, pictureSize);
    QFETCH(QString, browser);

    ScriptedEnvironment script;
    auto service = std::make_shared<FakeService>();
    MainWindow window(journaled(script.make(
                          [&](const HttpTimeouts &, const ExchangeObserver &) { return service; })),
                      sites, dir.filePath("l.xml"), writeConfig(configFor(family)));
    window.show();
    window.activateWindow();
    QTRY_COMPARE(script.openedUrls, QStringList{browser});
    QCOMPARE(usablePresses(), 1);
    const auto *picture = part<QLabel>(window, "rangePicture");
    QVERIFY(picture->isVisible());
    QCOMPARE(picture->pixmap().size(), pictureSize);

    QCOMPARE(service->connectionsOpenedAhead, 0);

    // Coming back from the browser activates the window again: no second session, but the
    // service's connection opens for the press that may follow.
    QEvent deactivate(QEvent::WindowDeactivate);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &deactivate);
    QCoreApplication::sendEvent(&window, &activate);
    QTest::qWait(50);
    QCOMPARE(script.openedUrls.size(), 1);
    QCOMPARE(service->calls.size(), 3); // Auth, InitCde, GoToIdweb
    QCOMPARE(service->connectionsOpenedAhead, 1);
    QVERIFY(window.isVisible());

    // Once the opening has ended, the status line says nothing more.
    QCOMPARE(part<QLabel>(window, "stepLine")->text(), QString());

    // The link under the logo opens the configurator again, with a new web login only.
    auto *reopen = part<QLabel>(window, "reopenConfigurator");
    QVERIFY(reopen->isVisible());
    QVERIFY(reopen->text().contains(QStringLiteral("Rouvrir le configurateur")));
    // Greyed and deaf while the new web login is asked for: a second click is no second tab.
    auto *button = part<QPushButton>(window, "retrieveButton");
    QList<bool> usableDuringCall;
    qsizetype usablePressesDuringCall = 0;
    service->duringCall = [&] {
        usableDuringCall << reopen->isEnabled() << button->isEnabled();
        usablePressesDuringCall = usablePresses();
    };
    emit reopen->linkActivated(QStringLiteral("#"));
    QCOMPARE(script.openedUrls.size(), 2);
    QCOMPARE(service->calls.size(), 4);
    QVERIFY(service->calls.last().startsWith(QStringLiteral("GoToIdweb(")));
    QCOMPARE(usableDuringCall, (QList<bool>{false, false}));
    QCOMPARE(usablePressesDuringCall, 1);
    QCOMPARE(usablePresses(), 2);
    QVERIFY(reopen->isEnabled());
    QVERIFY(button->isEnabled());
    QVERIFY(button->hasFocus());
}

void TestWindow::buttonRetrievesTheQuoteAndCloses()
{
    ScriptedEnvironment script;
    auto service = std::make_shared<FakeService>();
    service->quote = devis{ligne{"Porte", "", "", "", "1", "1", "0", "1"}};
    const QString config = writeConfig(configFor("A7"));
    MainWindow window(
        script.make([&](const HttpTimeouts &, const ExchangeObserver &) { return service; }), sites,
        dir.filePath("l.xml"), config);
    // What the status line says while each call waits.
    QStringList shownDuringCalls;
    bool buttonUsableDuringACall = false;
    service->duringCall = [&] {
        shownDuringCalls << part<QLabel>(window, "stepLine")->text();
        buttonUsableDuringACall |= part<QPushButton>(window, "retrieveButton")->isEnabled();
    };
    window.show();
    window.activateWindow();
    QTRY_COMPARE(script.openedUrls.size(), 1);
    QCOMPARE(shownDuringCalls, (QStringList{"Connexion au service Tavrel…", "Création du devis…",
                                            "Ouverture du configurateur…"}));
    QTRY_VERIFY(part<QPushButton>(window, "retrieveButton")->isEnabled());

    QTest::mouseClick(part<QPushButton>(window, "retrieveButton"), Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(service->calls.mid(3),
             (QStringList{"Auth(u|5d1e9b07c4a2f3e86b0d7c9a1e4f2b63||S-1|K-1)",
                          "GetPrintUrl(S-1|K-1|u|Q-NEW|)", "GetDevisDetail(S-1|K-1|u|Q-NEW|)"}));
    QVERIFY(readBytes(dir.filePath("l.xml")).contains("<libelle>Porte</libelle>"));
    QVERIFY(readBytes(config).contains("CleDevis=Q-NEW"));
    QCOMPARE(shownDuringCalls.mid(3),
             (QStringList{"Connexion au service Tavrel…", "Récupération du devis…",
                          "Récupération du devis…"}));
    QVERIFY(!buttonUsableDuringACall);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
