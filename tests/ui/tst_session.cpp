/*
 * Runs a TFrmNavig window end to end against one SubstituteService started for the whole test run.
 * Each row writes an ini into a fresh temporary directory and builds the window with a
 * ScriptedEnvironment whose factory makes the real SOAP client on the service's address. The row
 * then activates the window to open the session and may click the retrieval button. Failures are
 * armed on the service beforehand through injectFailure, and results are read back from the
 * operations the service recorded, the scripted messages, questions and opened addresses, and the
 * files left in the directory. init() resets the service and seeds the saved session named in
 * insertA7, and cleanup() fails any row that asked an unscripted question.
 */
#include "../common/FileSizeLimit.h"
#include "../common/TestFiles.h"
#include "BuildAddresses.h"
#include "GetWSQuonNetPortType.h"
#include "QuoteLinesFile.h"
#include "ScriptedEnvironment.h"
#include "SubstituteService.h"
#include "TFrmNavig.h"

#include <QTemporaryDir>
#include <QtTest>

// The whole run of the window, with the real SOAP client, against the real substitute service
// and its injected failures: the session opening on activation, then the retrieval button.
class TestSession : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and reset by init() for each row.
    SubstituteService service;
    std::unique_ptr<QTemporaryDir> dir;
    ScriptedEnvironment script;
    // Reset in cleanup(), before init() replaces dir for the next row.
    std::unique_ptr<TFrmNavig> window;
    QString serviceAddress;

    QString path(const QString &name) const { return dir->filePath(name); }
    // Returns what arrived since the last call and then clears it, so each call sees only the
    // operations in between; requests without an operation name are left out.
    QStringList operationsReceived()
    {
        QStringList operations;
        for (const RecordedRequest &request : service.requests()) {
            if (!request.operation.isEmpty())
                operations << request.operation;
        }
        service.clearRequests();
        return operations;
    }
    // A window as the module starts it, with the configuration written from ini.
    void openWindow(const QByteArray &ini, const QString &executableDir = QString())
    {
        // The ini always goes into dir; executableDir only changes the folder the environment
        // reports, which pdfFolder uses.
        writeBytes(path(QStringLiteral("config Tavrel.ini")), ini);
        // The factory reads serviceAddress at each call, so every client it makes targets the
        // current row's service address.
        window = std::make_unique<TFrmNavig>(
            script.make([this] { return GetWSQuonNetPortType(false, serviceAddress, nullptr); },
                        executableDir.isEmpty() ? dir->path() : executableDir));
        window->setTempFilePath(path(QStringLiteral("lignes.xml")));
        window->setConfigFilePath(path(QStringLiteral("config Tavrel.ini")));
        window->show();
    }
    static QByteArray soapReturn(const QByteArray &operation, const QByteArray &value)
    {
        // A minimal SOAP answer with a single string result; an empty value gives the empty result
        // that the "empty" injection sends.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "xmlns:ns1=\"urn:WSQuonnet\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body><ns1:" +
               operation + "Response><return xsi:type=\"xsd:string\">" + value +
               "</return></ns1:" + operation + "Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    }
    // "fault:Operation:text", "http500:Operation:", "truncate:Operation:" or
    // "empty:Operation:" (an answer whose result is the empty text).
    bool injectFailure(const QString &injection)
    {
        // Everything after the second colon is rejoined, so fault text may contain colons:
        // "fault:Auth:a:b" gives the text "a:b". An unknown kind returns false, which fails the
        // caller's QVERIFY.
        const QStringList parts = injection.split(QLatin1Char(':'));
        const QString kind = parts.value(0);
        const QString operation = parts.value(1);
        if (kind == "fault")
            return service.failNextWithFault(operation, parts.mid(2).join(':'));
        if (kind == "http500")
            return service.failNextWithHttp500(operation);
        if (kind == "truncate")
            return service.truncateNext(operation);
        if (kind == "empty")
            return service.answerNextVerbatim(operation, soapReturn(operation.toUtf8(), ""),
                                              "text/xml; charset=utf-8");
        return false;
    }
    static QByteArray sessionSection(const QByteArray &ini)
    {
        // The section runs from its header through the "\r\n" before the next "[":
        // "[Session]\r\nA=1\r\n[X]" gives "[Session]\r\nA=1\r\n". It runs to the end of the file
        // when no section follows, and is empty when there is no [Session] at all.
        const qsizetype start = ini.indexOf("[Session]");
        const qsizetype end = ini.indexOf("\r\n[", start + 1);
        return start < 0 ? QByteArray() : ini.mid(start, end < 0 ? -1 : end + 2 - start);
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sessionOpening_data();
    void sessionOpening();
    void retrieval_data();
    void retrieval();
    void writeBackFailureKeepsTheWindowOpenAndAClickRetries();
    void pdfFolder_data();
    void pdfFolder();
};

// The host's ini in insert mode: user u42 and ART7, a saved session that init() registers with the
// service, a foreign key Autre that write-back must keep, and family A7. The CRLF line ends are
// what sessionSection expects.
static const QByteArray insertA7 =
    "; prepared by the host\r\n[General]\r\nVersion=3\r\nModeInsert=1\r\n[Utilisateur]\r\n"
    "Identifiant=u42\r\nCodeArtisan=ART7\r\n[Session]\r\nAuthKey=SAVED-K\r\nSession=SAVED-S\r\n"
    "Autre=garde\r\n[Configurateur]\r\nFamille=A7\r\n";

void TestSession::initTestCase()
{
    QVERIFY2(service.start(), qPrintable(service.errorString()));
}

void TestSession::init()
{
    QVERIFY(service.reset());
    // Registering the saved pair lets an Auth fault fall back on a session the service accepts.
    QVERIFY(service.addSession(QStringLiteral("SAVED-S"), QStringLiteral("SAVED-K")));
    dir = std::make_unique<QTemporaryDir>();
    // A fresh script discards the previous row's answers and records.
    script = ScriptedEnvironment();
    serviceAddress = service.serviceUrl().toString();
}

void TestSession::cleanup()
{
    QCOMPARE(script.unexpected, QStringList());
    window.reset();
}

void TestSession::sessionOpening_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("inject"); // "kind:Operation:text"
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<QString>("message");       // expected start of the one message, or empty
    QTest::addColumn<QString>("browserPrefix"); // expected start of the address, or empty

    // The order a successful opening in insert mode calls the service.
    const QStringList full{"Auth", "InitCde", "GoToIdweb"};

    QTest::newRow("insert_mode_creates_quote_and_opens_configurator")
        << insertA7 << "" << full << ""
        << "/3d/index.php?brand=T&range=dressing&sessionQuon=";
    QTest::newRow("insert_mode_B0_has_no_range")
        << QByteArray(insertA7).replace("Famille=A7", "Famille=B0") << "" << full << ""
        << "/3d/index.php?brand=T&sessionQuon=";
    // The family is changed to ZZ to show update mode ignores it and reopens the saved Url;
    // @seeded becomes the key of a quote seeded in sessionOpening.
    QTest::newRow("update_mode_reopens_quote_at_saved_address_whatever_the_family")
        << QByteArray(insertA7).replace("ModeInsert=1", "ModeInsert=0").replace("A7", "ZZ") +
               "[Update]\r\nUrl=https://ailleurs.example/cfg?sessionQuon=\r\nCleDevis=@seeded\r\n"
        << "" << QStringList{"Auth", "EditCde", "GoToIdweb"} << ""
        << "https://ailleurs.example/cfg?sessionQuon=";
    QTest::newRow("auth_fault_falls_back_to_saved_session_silently")
        << insertA7 << "fault:Auth:Compte inconnu" << full << ""
        << "/3d/index.php?";
    QTest::newRow("auth_http_error_ends_the_opening")
        << insertA7 << "http500:Auth:" << QStringList{"Auth"}
        << "Erreur Exception sur la fonction Auth : "
        << "";
    // @S and @K stand for the session the window holds after the opening; the entities in the
    // fault text must reach the message decoded.
    QTest::newRow("initcde_fault_lists_sent_values_and_decodes_accents")
        << insertA7 << "fault:InitCde:Cr&eacute;ation refus&eacute;e &agrave; ce compte"
        << QStringList{"Auth", "InitCde"}
        << "Erreur Exception sur la fonction InitCde : \n\n Session = @S\n Authkey = @K\n"
           " Code = u42\n Artisan = ART7\n\nCréation refusée à ce compte"
        << "";
    QTest::newRow("editcde_fault_lists_the_quote_key")
        << QByteArray(insertA7).replace("ModeInsert=1", "ModeInsert=0") +
               "[Update]\r\nUrl=https://x/y?sessionQuon=\r\nCleDevis=DV-UPD\r\n"
        << "fault:EditCde:Devis verrouill&eacute;" << QStringList{"Auth", "EditCde"}
        << "Erreur Exception sur la fonction EditCde : \n\n Session = @S\n Authkey = @K\n"
           " Code = u42\n Artisan = ART7\n Devis = DV-UPD\n\nDevis verrouillé"
        << "";
    // "=exact" asks that the opened address equal ConfiguratorUrl with no login appended.
    QTest::newRow("gotoidweb_empty_login_opens_bare_address")
        << insertA7 << "empty:GoToIdweb:" << full << ""
        << "=exact";
    // Only the head of the message is given; sessionOpening requires more text to follow it.
    QTest::newRow("gotoidweb_truncated_answer")
        << insertA7 << "truncate:GoToIdweb:" << full
        << "Erreur Exception sur la fonction GoToIdweb : \n\n"
        << "";
}

void TestSession::sessionOpening()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, inject);
    QFETCH(QStringList, operations);
    QFETCH(QString, message);
    QFETCH(QString, browserPrefix);

    // The quote is seeded before the window exists, so the update row's CleDevis names a quote the
    // service knows.
    if (ini.contains("@seeded"))
        ini.replace("@seeded", service.seedQuote(devis()).toUtf8());
    if (!inject.isEmpty())
        QVERIFY(injectFailure(inject));

    openWindow(ini);
    // The checks that follow assume the whole opening, service calls included, has run by the time
    // FormActivate returns.
    window->FormActivate();

    QCOMPARE(operationsReceived(), operations);
    if (message.isEmpty()) {
        QCOMPARE(script.messages, QStringList());
        QCOMPARE(window->SessionFailed, false);
        QVERIFY(window->isVisible());
        QVERIFY(!window->QuoteKey.isEmpty());
        QCOMPARE(script.openedUrls.size(), 1);
        const QString opened = script.openedUrls.first();
        if (browserPrefix == "=exact") {
            QCOMPARE(opened, window->ConfiguratorUrl);
        } else {
            QVERIFY2(opened.contains(browserPrefix), qPrintable(opened));
            QCOMPARE(opened, window->ConfiguratorUrl + window->WebLogin);
            QVERIFY(!window->WebLogin.isEmpty());
        }
        // After an Auth fault the window keeps the saved session; otherwise Auth gave it a new
        // one.
        if (inject.startsWith("fault:Auth"))
            QCOMPARE(window->CurrentSession, QStringLiteral("SAVED-S"));
        else
            QVERIFY(window->CurrentSession != QStringLiteral("SAVED-S"));
    } else {
        // The placeholders are filled from the window's state because the service creates the
        // session values.
        message.replace("@S", window->CurrentSession).replace("@K", window->CurrentAuthKey);
        QCOMPARE(script.messages.size(), 1);
        QVERIFY2(script.messages.first().startsWith(message), qPrintable(script.messages.first()));
        // Either the message goes on past the expected head, or the expected text already ends
        // with the fault's own words, as in the refusal and lock rows.
        QVERIFY(script.messages.first().size() > message.size() || message.contains("refus") ||
                message.contains("verrouill"));
        QCOMPARE(window->SessionFailed, true);
        QVERIFY(!window->isVisible());
        QCOMPARE(script.openedUrls, QStringList());
    }
    // Success and failure alike leave SessionState at 2.
    QCOMPARE(window->SessionState, 2);
    // A byte-for-byte comparison: the opening leaves the host's file untouched.
    QCOMPARE(readBytes(path("config Tavrel.ini")), ini); // the opening writes nothing
}

void TestSession::retrieval_data()
{
    QTest::addColumn<QStringList>("injections"); // "kind:Operation:text"
    QTest::addColumn<QString>("pdfMode");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<QStringList>("messages"); // "^" prefix: starts with
    QTest::addColumn<bool>("linesWritten");
    QTest::addColumn<QString>("sessionWritten"); // "new", "saved"
    QTest::addColumn<QString>("pdfSaved");       // "", "pdf"

    const QStringList all{"Auth", "GetPrintUrl", "GetDevisDetail"};
    // @PDF becomes the native path of the saved PDF.
    const QString saved = QStringLiteral("Fichier enregistré dans : @PDF");

    QTest::newRow("yes_saves_pdf_then_lines_and_session")
        << QStringList() << "normal" << QList<bool>{true} << all << QStringList{saved} << true
        << "new"
        << "pdf";
    QTest::newRow("no_downloads_nothing")
        << QStringList() << "normal" << QList<bool>{false} << all << QStringList() << true << "new"
        << "";
    QTest::newRow("pdf_through_redirect_with_cookie")
        << QStringList() << "redirect" << QList<bool>{true} << all << QStringList{saved} << true
        << "new"
        << "pdf";
    QTest::newRow("pdf_gzip_compressed_saved_decoded")
        << QStringList() << "gzip" << QList<bool>{true} << all << QStringList{saved} << true
        << "new"
        << "pdf";
    QTest::newRow("empty_print_url_asks_nothing")
        << QStringList{"empty:GetPrintUrl:"} << "normal" << QList<bool>() << all << QStringList()
        << true << "new"
        << "";
    QTest::newRow("auth_fault_silent_uses_saved_session")
        << QStringList{"fault:Auth:Session expir&eacute;e"} << "normal" << QList<bool>{false} << all
        << QStringList() << true << "saved"
        << "";
    // The Auth fault's text heads the later error, a blank line between; no lines are written and
    // the saved session is written back.
    QTest::newRow("auth_fault_heads_later_error")
        << QStringList{"fault:Auth:T1 &eacute;", "fault:GetDevisDetail:T2 &agrave;"} << "normal"
        << QList<bool>{false} << all << QStringList{"T1 é\n\nT2 à"} << false << "saved"
        << "";
    // The message lists the values Auth was sent; @S and @K are the session and key the window
    // held before the click.
    QTest::newRow("auth_http_error_lists_values_and_stops")
        << QStringList{"http500:Auth:"} << "normal" << QList<bool>() << QStringList{"Auth"}
        << QStringList{"^Erreur Exception sur la fonction Auth : \n\n Code = u42\n Authpass = "
                       "5d1e9b07c4a2f3e86b0d7c9a1e4f2b63\n Session = @S\n Authkey = @K\n\n"}
        << false << "new"
        << "";
    QTest::newRow("getprinturl_fault_skips_lines")
        << QStringList{"fault:GetPrintUrl:Impression indisponible"} << "normal" << QList<bool>()
        << QStringList{"Auth", "GetPrintUrl"} << QStringList{"\n\nImpression indisponible"} << false
        << "new"
        << "";
    QTest::newRow("pdf_404_skips_lines")
        << QStringList() << "missing" << QList<bool>{true} << QStringList{"Auth", "GetPrintUrl"}
        << QStringList{"^\n\nTéléchargement du PDF impossible"} << false << "new"
        << "";
    // "^\n\n": the message begins with a blank line and its remaining text is not fixed.
    QTest::newRow("truncated_quote_writes_no_lines")
        << QStringList{"truncate:GetDevisDetail:"} << "normal" << QList<bool>{false} << all
        << QStringList{"^\n\n"} << false << "new"
        << "";
}

void TestSession::retrieval()
{
    QFETCH(QStringList, injections);
    QFETCH(QString, pdfMode);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, operations);
    QFETCH(QStringList, messages);
    QFETCH(bool, linesWritten);
    QFETCH(QString, sessionWritten);
    QFETCH(QString, pdfSaved);

    // The window is opened and activated before any failure is armed, so only the retrieval meets
    // them; the old lines file shows whether retrieval replaced it.
    openWindow(insertA7);
    writeBytes(path("lignes.xml"), "previous lines file");
    window->FormActivate();
    QCOMPARE(script.messages, QStringList());
    const devis quote{ligne{"Porte & cadre", "H 2500\nL 900", "Chambre", "iVBORw0KGgo=", "489.90",
                            "2", "1.20", "979.80"},
                      ligne{"Étagère", "", "Dressing", "", "35", "4", "0.30", "140.00"}};
    // The quote is stored under the key the opening obtained; its ampersand, newline and accents
    // test the lines file's escaping.
    QVERIFY(!service.seedQuote(quote, window->QuoteKey).isEmpty());
    // Drops the opening's operations so that only the retrieval's are compared.
    operationsReceived();

    const QMap<QString, PdfMode> modes{{"normal", PdfMode::Normal},
                                       {"gzip", PdfMode::Gzip},
                                       {"redirect", PdfMode::Redirect},
                                       {"missing", PdfMode::Missing}};
    QVERIFY(service.setPdfMode(modes.value(pdfMode)));
    for (const QString &injection : injections)
        QVERIFY(injectFailure(injection));
    script.answers = answers;
    // Captured before the click, because retrieval may replace the window's session values.
    const QString openingSession = window->CurrentSession;
    const QString openingAuthKey = window->CurrentAuthKey;
    const QString quoteKey = window->QuoteKey;

    window->btnRecupererClick();

    QCOMPARE(operationsReceived(), operations);
    // The name comes from the script's fixed clock; the separators are native because that is how
    // the message shows the path.
    const QString pdfPath = QDir::toNativeSeparators(path("PDF/TAVREL_07022024_14-38-40.pdf"));
    QCOMPARE(script.messages.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i) {
        QString expected = messages.at(i);
        expected.replace("@PDF", pdfPath)
            .replace("@S", openingSession)
            .replace("@K", openingAuthKey);
        // A leading "^" means the message need only start with the rest of the expected text.
        if (expected.startsWith('^'))
            QVERIFY2(script.messages.at(i).startsWith(expected.mid(1)),
                     qPrintable(script.messages.at(i)));
        else
            QCOMPARE(script.messages.at(i), expected);
    }
    // Each scripted answer is consumed by one question; an extra question would be recorded in
    // unexpected and fail in cleanup().
    QCOMPARE(script.questions.size(), answers.size());
    QCOMPARE(readBytes(path("lignes.xml")),
             linesWritten ? quoteLinesFileBytes(quote) : QByteArray("previous lines file"));

    const QByteArray ini = readBytes(path("config Tavrel.ini"));
    // Rows marked "saved" expect the saved pair written back, the others the pair the window
    // holds.
    const QString session =
        sessionWritten == "saved" ? QStringLiteral("SAVED-S") : window->CurrentSession;
    const QString authkey =
        sessionWritten == "saved" ? QStringLiteral("SAVED-K") : window->CurrentAuthKey;
    if (sessionWritten == "new")
        QVERIFY(!session.isEmpty() && session != QStringLiteral("SAVED-S"));
    // The [Session] section must keep AuthKey, Session and Autre in place, with CleDevis and Url
    // added after them.
    QCOMPARE(sessionSection(ini), "[Session]\r\nAuthKey=" + authkey.toUtf8() +
                                      "\r\nSession=" + session.toUtf8() +
                                      "\r\nAutre=garde\r\nCleDevis=" + quoteKey.toUtf8() +
                                      "\r\nUrl=" + creationConfiguratorOrigin().toUtf8() +
                                      "/3d/index.php?brand=T&range=dressing&sessionQuon=\r\n");
    // The sections before and after [Session] stay exactly as the host wrote them.
    QVERIFY(ini.startsWith(insertA7.left(insertA7.indexOf("[Session]"))));
    QVERIFY(ini.endsWith("[Configurateur]\r\nFamille=A7\r\n"));

    QVERIFY(!window->isVisible());
    // A finished retrieval drops the proxy; the write-back failure test expects it kept.
    QVERIFY(!window->ServiceProxy);
    if (pdfSaved == "pdf") {
        const QByteArray pdf = readBytes(path("PDF/TAVREL_07022024_14-38-40.pdf"));
        // Both the PDF header and the end marker are checked, so the gzip row proves the saved
        // bytes were decoded.
        QVERIFY2(pdf.startsWith("%PDF-") && pdf.trimmed().endsWith("%%EOF"),
                 pdf.left(40).constData());
    } else {
        QVERIFY(!QFile::exists(path("PDF/TAVREL_07022024_14-38-40.pdf")));
    }
}

void TestSession::writeBackFailureKeepsTheWindowOpenAndAClickRetries()
{
    // The host's file is larger than the lines file: a limit between the two lets the lines
    // file through and stops the write-back, as a full disk might.
    QByteArray ini = insertA7 + "; " + QByteArray(400, '-') + "\r\n";
    openWindow(ini);
    window->FormActivate();
    QVERIFY(!service.seedQuote(devis(), window->QuoteKey).isEmpty());
    // An empty print address means no question and no PDF, so the only write that can fail is the
    // write-back.
    QVERIFY(service.answerNextVerbatim("GetPrintUrl", soapReturn("GetPrintUrl", ""), "text/xml"));
    {
        // The limit lasts only for this block, so the retry below writes without it.
        const FileSizeLimit diskAlmostFull(200);
        window->btnRecupererClick();
    }
    QCOMPARE(script.messages.size(), 1);
    QVERIFY2(script.messages.first().startsWith(QStringLiteral("Impossible d'écrire le fichier ")),
             qPrintable(script.messages.first()));
    // The ini is unchanged byte for byte while the lines file has already been written.
    QCOMPARE(readBytes(path("config Tavrel.ini")), ini);
    QCOMPARE(readBytes(path("lignes.xml")), quoteLinesFileBytes(devis()));
    QVERIFY(window->isVisible());
    QVERIFY(window->ServiceProxy);

    operationsReceived();
    // The earlier injection was used up, so the empty print address is armed again for the retry.
    QVERIFY(service.answerNextVerbatim("GetPrintUrl", soapReturn("GetPrintUrl", ""), "text/xml"));
    window->btnRecupererClick();
    // The retry repeats the whole sequence, Auth included.
    QCOMPARE(operationsReceived(), (QStringList{"Auth", "GetPrintUrl", "GetDevisDetail"}));
    // The count is still one: the successful retry added no message.
    QCOMPARE(script.messages.size(), 1);
    QVERIFY(readBytes(path("config Tavrel.ini")).contains("CleDevis=" + window->QuoteKey.toUtf8()));
    QVERIFY(!window->isVisible());
}

void TestSession::pdfFolder_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("folder_cannot_be_created_retrieval_goes_on") << "blocked";
    QTest::newRow("existing_folder_used_and_same_second_file_replaced") << "existing";
}

void TestSession::pdfFolder()
{
    QFETCH(QString, situation);
    // For "blocked" the executable folder is a file, so no PDF folder can be created beneath it.
    QString executableDir = dir->path();
    if (situation == "blocked") {
        // The executable's folder is read-only for the module: here a file stands where the
        // folder's parent should be, which stops even root.
        writeBytes(path("not-a-folder"), "x");
        executableDir = path("not-a-folder");
    } else {
        QVERIFY(QDir().mkdir(path("PDF")));
        // A file with the name the fixed clock produces must be replaced by the new PDF.
        writeBytes(path("PDF/TAVREL_07022024_14-38-40.pdf"), "an older PDF of the same second");
    }
    openWindow(insertA7, executableDir);
    window->FormActivate();
    QVERIFY(!service.seedQuote(devis(), window->QuoteKey).isEmpty());
    script.answers = {true};
    operationsReceived();
    window->btnRecupererClick();

    QCOMPARE(operationsReceived(), (QStringList{"Auth", "GetPrintUrl", "GetDevisDetail"}));
    // The lines file is written in both situations: a PDF folder that cannot be made does not stop
    // the retrieval.
    QCOMPARE(readBytes(path("lignes.xml")), quoteLinesFileBytes(devis()));
    if (situation == "blocked") {
        QCOMPARE(script.messages,
                 QStringList{"Impossible de créer le répertoire PDF du module Tavrel."});
    } else {
        const QString saved = path("PDF/TAVREL_07022024_14-38-40.pdf");
        QCOMPARE(script.messages,
                 QStringList{"Fichier enregistré dans : " + QDir::toNativeSeparators(saved)});
        QVERIFY(readBytes(saved).startsWith("%PDF-"));
    }
    QVERIFY(!window->isVisible());
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
