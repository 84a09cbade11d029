#include "../common/ExampleSites.h"
#include "../common/HeldFile.h"
#include "../common/TestFiles.h"
#include "FailureMessages.h"
#include "FakeService.h"
#include "FamilyTable.h"
#include "QuoteSession.h"
#include "ScriptedEnvironment.h"
#include "VersionCheck.h"
#include "WebAddress.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

// The run's decisions that need no network: which family and configurator, the version check,
// when the service is built at all, and how a failure is told; with a stand-in service.
class TestSequence : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    const SiteAddresses sites = exampleSites();
    QString writeConfig(const QByteArray &bytes)
    {
        return writeFileIn(dir, QStringLiteral("config.ini"), bytes);
    }

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void familyLookup_data();
    void familyLookup();
    void familyAddresses();
    void siteAddressesAreChecked_data();
    void siteAddressesAreChecked();
    void versionCheck_data();
    void versionCheck();
    void opening_data();
    void opening();
    void configuratorOpensOnlyAsWebAddress_data();
    void configuratorOpensOnlyAsWebAddress();
    void failuresNoServiceCanProduce();
    void retrievalWithoutSessionClosesAndWritesNothing();
    void unreadableConfigurationIsToldAndCloses();
    void shortenedMessages_data();
    void shortenedMessages();
};

void TestSequence::familyLookup_data()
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

void TestSequence::familyLookup()
{
    QFETCH(QString, code);
    QFETCH(int, row);
    const FamilyTable table(sites);
    const FamilyRow *found = table.find(code);
    if (row == 0) {
        QVERIFY(!found);
    } else {
        QVERIFY(found);
        QCOMPARE(found, &table.rows().at(row - 1));
        QCOMPARE(found->code, code);
    }
}

void TestSequence::familyAddresses()
{
    const QStringList order{"A6", "A7", "A8", "A9", "B0", "B1", "B2", "B3", "B4",
                            "B5", "B6", "B7", "B8", "CF", "B9", "C0", "C1"};
    const QString creation = sites.creationConfigurator;
    const QString equipment = sites.equipmentConfigurator;
    const QString partition = sites.partitionConfigurator;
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

    const FamilyTable table(sites);
    QCOMPARE(table.rows().size(), 17);
    QSet<QString> rangeCodes;
    for (int i = 0; i < 17; ++i) {
        const FamilyRow &row = table.rows().at(i);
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

void TestSequence::siteAddressesAreChecked_data()
{
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("https_origin") << "https://passerelle.example" << true;
    QTest::newRow("http_origin_with_port") << "http://127.0.0.1:18480" << true;
    QTest::newRow("trailing_slash") << "https://passerelle.example/" << false;
    QTest::newRow("with_path") << "https://passerelle.example/x" << false;
    QTest::newRow("other_scheme") << "ftp://passerelle.example" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSequence::siteAddressesAreChecked()
{
    QFETCH(QString, gateway);
    QFETCH(bool, accepted);
    SiteAddresses checked = sites;
    checked.gateway = gateway;
    QCOMPARE(!checked.problem().has_value(), accepted);
}

void TestSequence::versionCheck_data()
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

void TestSequence::versionCheck()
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

void TestSequence::opening_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("familiesShown");
    QTest::addColumn<QuoteSession::Next>("next");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("browser");

    const QByteArray base =
        "[General]\r\nVersion=3\r\nModeInsert=1\r\n[Utilisateur]\r\nIdentifiant=u\r\n"
        "CodeArtisan=ART\r\n[Session]\r\nAuthKey=\r\n[Configurateur]\r\nFamille=A7\r\n";
    const QString notConfigured = QStringLiteral("Le configurateur Tavrel n'est pas configuré.");
    const auto keep = QuoteSession::Next::KeepWindowOpen;
    const auto close = QuoteSession::Next::CloseWindow;
    const QString gateway = "https://passerelle.example/index.php/passerelle?passerelle=tavrel";

    QTest::newRow("insert_known_family_creates_quote_and_opens_configurator")
        << base << QStringList() << QStringList{"A7"} << keep
        << QStringList{"Auth(CCOBRELLE|5d1e9b07c4a2f3e86b0d7c9a1e4f2b63|V1.150118||)",
                       "InitCde(S-1|K-1|u|ART#" + gateway + "|||)",
                       "GoToIdweb(S-1|K-1|u|R3NWQX82HKTJZD5M)"}
        << "https://creation.example/3d/index.php?brand=T&range=dressing&sessionQuon=WL-1";
    QTest::newRow("insert_unknown_family_no_picture_no_service")
        << QByteArray(base).replace("A7", "ZZ") << QStringList() << QStringList() << keep
        << QStringList() << "";
    QTest::newRow("update_with_url_reopens_quote_whatever_the_family")
        << QByteArray(base).replace("ModeInsert=1", "ModeInsert=0").replace("A7", "ZZ") +
               "[Update]\r\nUrl=https://x/y?sessionQuon=\r\nCleDevis=Q\r\n"
        << QStringList() << QStringList() << keep
        << QStringList{"Auth(CCOBRELLE|5d1e9b07c4a2f3e86b0d7c9a1e4f2b63|V1.150118||)",
                       "EditCde(S-1|K-1|u|Q|ART)", "GoToIdweb(S-1|K-1|u|R3NWQX82HKTJZD5M)"}
        << "https://x/y?sessionQuon=WL-1";
    QTest::newRow("update_empty_url_shows_picture_only")
        << QByteArray(base).replace("ModeInsert=1", "ModeInsert=0").replace("A7", "B9") +
               "[Update]\r\nUrl=\r\nCleDevis=Q\r\n"
        << QStringList() << QStringList{"B9"} << keep << QStringList() << "";
    QTest::newRow("version_mismatch_closes")
        << QByteArray(base).replace("Version=3", "Version=2")
        << QStringList{*versionMismatchMessage(QStringLiteral("2"))} << QStringList() << close
        << QStringList() << "";
    QTest::newRow("missing_sections_close_after_one_message_each")
        << QByteArray("[General]\r\nVersion=3\r\n")
        << QStringList{notConfigured, notConfigured, notConfigured} << QStringList() << close
        << QStringList() << "";
}

void TestSequence::opening()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, familiesShown);
    QFETCH(QuoteSession::Next, next);
    QFETCH(QStringList, calls);
    QFETCH(QString, browser);

    ScriptedEnvironment script;
    auto service = std::make_shared<FakeService>();
    bool built = false;
    QuoteSession session(script.make([&](const HttpTimeouts &, const ExchangeObserver &) {
        built = true;
        return service;
    }),
                         sites, dir.filePath("lignes.xml"), writeConfig(config));
    QStringList shown;
    QCOMPARE(session.open([&](const QString &family) { shown << family; }), next);

    QCOMPARE(script.messages, messages);
    QCOMPARE(shown, familiesShown);
    QCOMPARE(service->calls, calls);
    QCOMPARE(built, !calls.isEmpty());
    QCOMPARE(script.openedUrls, browser.isEmpty() ? QStringList() : QStringList{browser});
}

void TestSequence::configuratorOpensOnlyAsWebAddress_data()
{
    QTest::addColumn<QByteArray>("url");   // Update/Url, as the host's file holds it
    QTest::addColumn<QString>("webLogin"); // what GoToIdweb returns
    QTest::addColumn<QString>("opened");   // handed to the browser; empty: nothing
    QTest::addColumn<QString>("refused");  // the address the fitter is told of
    QTest::addColumn<QString>("reason");   // how the journal says why

    const QByteArray page = "https://creation.example/3d/index.php?brand=T&sessionQuon=";
    const QString pageText = QString::fromLatin1(page);
    QTest::newRow("https_page") << page << "WL-1" << pageText + "WL-1"
                                << ""
                                << "";
    QTest::newRow("http_with_port_capital_scheme")
        << QByteArray("HTTP://127.0.0.1:18480/3d/?sessionQuon=") << "WL-1"
        << "HTTP://127.0.0.1:18480/3d/?sessionQuon=WL-1"
        << ""
        << "";
    QTest::newRow("empty_web_login") << page << "" << pageText << ""
                                     << "";
    // Nothing in the login can end the parameter, the address or the browser's quotes.
    QTest::newRow("login_outside_url_safe_set")
        << page << "a b\"c&d=e#f%g/é" << pageText + "a%20b%22c%26d%3De%23f%25g%2F%C3%A9"
        << ""
        << "";

    const auto refusedRow = [&](const char *name, const QByteArray &url, const QString &reason) {
        QTest::newRow(name) << url << "WL-1"
                            << "" << QString::fromLatin1(url) << reason;
    };
    refusedRow("file", "file:///etc/passwd#", "son protocole est « file »");
    refusedRow("unc_path", R"(\\127.0.0.1\partage\devis.exe)", "le caractère « \\ » (U+005C)");
    refusedRow("drive_path", R"(C:\Windows\System32\calc.exe)", "le caractère « \\ » (U+005C)");
    refusedRow("drive_path_with_slashes", "C:/Windows/System32/calc.exe",
               "son protocole est « c »");
    refusedRow("protocol_handler", "ms-msdt:/id:PCWDiagnostic", "son protocole est « ms-msdt »");
    refusedRow("javascript", "javascript:alert(1)//", "son protocole est « javascript »");
    refusedRow("no_scheme", "creation.example/3d/?sessionQuon=",
               "l'adresse ne commence pas par http:// ou https://");
    refusedRow("scheme_relative", "//creation.example/3d/?sessionQuon=",
               "l'adresse ne commence pas par http:// ou https://");
    refusedRow("empty_host", "https:///3d/?sessionQuon=", "l'adresse ne nomme aucun serveur");
    refusedRow("no_authority", "https:3d?sessionQuon=", "l'adresse ne nomme aucun serveur");
    refusedRow("blank", "https://creation.example/3d/?a=b c&sessionQuon=", "le caractère U+0020");
    refusedRow("double_quote", "https://creation.example/3d/\" --x \"?sessionQuon=",
               "le caractère « \" » (U+0022)");
    refusedRow("pipe",
               "https://creation.example/3d/?a=|calc&sessionQuon=", "le caractère « | » (U+007C)");
    refusedRow("tab", "https://creation.example/3d/?a=\tb&sessionQuon=", "le caractère U+0009");
    refusedRow("accent",
               "https://cr\xe9"
               "ation.example/3d/?sessionQuon=",
               "le caractère « é » (U+00E9)");
    refusedRow("percent_without_hex_digits", "https://creation.example/3d/?a=%PATH%&sessionQuon=",
               "l'adresse ne se lit pas comme une adresse web");
    refusedRow("host_with_bad_characters", "https://crea$tion.example/?sessionQuon=",
               "l'adresse ne se lit pas comme une adresse web");
    // Only the web login makes the address unreadable: the port swallows it.
    QTest::newRow("login_makes_port_invalid")
        << QByteArray("https://creation.example:8080") << "WL-1"
        << ""
        << "https://creation.example:8080WL-1"
        << "l'adresse ne se lit pas comme une adresse web";
}

void TestSequence::configuratorOpensOnlyAsWebAddress()
{
    QFETCH(QByteArray, url);
    QFETCH(QString, webLogin);
    QFETCH(QString, opened);
    QFETCH(QString, refused);
    QFETCH(QString, reason);

    const QByteArray config =
        "[General]\r\nVersion=3\r\nModeInsert=0\r\n[Utilisateur]\r\nIdentifiant=u\r\n"
        "CodeArtisan=ART\r\n[Session]\r\nAuthKey=\r\n[Configurateur]\r\nFamille=A7\r\n"
        "[Update]\r\nUrl=" +
        url + "\r\nCleDevis=Q\r\n";
    QTemporaryDir journals;
    ScriptedEnvironment script;
    auto service = std::make_shared<FakeService>();
    service->webLogin = webLogin;
    SessionEnvironment environment =
        script.make([service](const HttpTimeouts &, const ExchangeObserver &) { return service; });
    environment.journal = std::make_shared<RunJournal>(journals.path());
    QuoteSession session(std::move(environment), sites, dir.filePath("lignes.xml"),
                         writeConfig(config));
    // The quote stays open: the fitter may still retrieve it.
    QCOMPARE(session.open([](const QString &) {}), QuoteSession::Next::KeepWindowOpen);

    QCOMPARE(script.openedUrls, opened.isEmpty() ? QStringList() : QStringList{opened});
    if (opened.isEmpty()) {
        QCOMPARE(script.messages, QStringList{notWebAddressMessage(refused)});
        const QByteArray journal =
            readBytes(journals.filePath(QDir(journals.path()).entryList(QDir::Files).value(0)));
        const QString line = QStringLiteral("Configurateur non ouvert : ");
        QVERIFY2(journal.contains(line.toUtf8()), journal.constData());
        QVERIFY2(journal.contains(reason.toUtf8()), journal.constData());
    } else {
        QCOMPARE(script.messages, QStringList());
    }
}

void TestSequence::failuresNoServiceCanProduce()
{
    // The proxy's failure has no blank after its colon; memory exhaustion is said in French,
    // not as "std::bad_alloc".
    QCOMPARE(failureMessage(FailedStep::ServiceProxy, SentValues(), "panne"),
             QStringLiteral("Erreur Exception sur la fonction GetWSQuonNetPortType :panne"));
    QCOMPARE(reasonOf(std::bad_alloc()),
             QStringLiteral("Mémoire insuffisante pour traiter la réponse."));
}

void TestSequence::retrievalWithoutSessionClosesAndWritesNothing()
{
    ScriptedEnvironment script;
    const QByteArray noSession = "[General]\r\nVersion=3\r\n";
    const QString config = writeConfig(noSession);
    QuoteSession session(script.make(nullptr), sites, dir.filePath("lignes.xml"), config);
    QCOMPARE(session.retrieve(), QuoteSession::Next::CloseWindow);
    QCOMPARE(script.messages, QStringList());
    QCOMPARE(readBytes(config), noSession);
    QVERIFY(!QFile::exists(dir.filePath("lignes.xml")));
}

void TestSequence::unreadableConfigurationIsToldAndCloses()
{
    // A file that is there but cannot be read is not a missing one: the fitter learns why.
#ifdef Q_OS_WIN
    // The host or an editor holds it open and shares nothing.
    const QString config = writeConfig("[General]\r\nVersion=3\r\n");
    const HeldFile host(config, HeldFile::NoSharing);
    QVERIFY(host.isOpen());
    const QString reason = QStringLiteral("le fichier est utilisé par un autre programme");
#else
    // Reading /proc/self/mem fails with an input/output error, even for root.
    const QString config = QStringLiteral("/proc/self/mem");
    const QString reason; // the system's own text
#endif
    ScriptedEnvironment script;
    QuoteSession session(script.make(nullptr), sites, dir.filePath("lignes.xml"), config);
    QCOMPARE(session.open([](const QString &) {}), QuoteSession::Next::CloseWindow);
    QCOMPARE(script.messages.size(), 1);
    const QString expected = QStringLiteral("Impossible de lire le fichier %1 : %2")
                                 .arg(QDir::toNativeSeparators(config), reason);
    QVERIFY2(script.messages.first().startsWith(expected), qPrintable(script.messages.first()));
}

void TestSequence::shortenedMessages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kept");

    QTest::newRow("short_text_untouched") << QString(4000, 'a') << 4000;
    QTest::newRow("long_text_cut") << QString(4001, 'a') << 4000;
    // An emoji across the cut is dropped whole, never halved.
    QTest::newRow("surrogate_pair_not_split")
        << QString(3999, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "b" << 3999;
}

void TestSequence::shortenedMessages()
{
    QFETCH(QString, text);
    QFETCH(int, kept);
    const QString shown = shortened(text);
    QVERIFY(shown.startsWith(text.left(kept)));
    QCOMPARE(shown == text, kept == text.size());
    if (shown != text) {
        QCOMPARE(shown.mid(kept),
                 QStringLiteral("\n[… message tronqué : %1 caractères de plus ne sont pas "
                                "affichés]")
                     .arg(text.size() - kept));
    }
}

QTEST_GUILESS_MAIN(TestSequence)
#include "tst_sequence.moc"
