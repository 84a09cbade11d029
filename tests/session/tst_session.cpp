#include "../common/FileSizeLimit.h"
#include "../common/HeldFile.h"
#include "../common/TestFiles.h"
#include "../config/PermissionBits.h"
#include "GetWSQuonNetPortType.h"
#include "LingeringCloseFront.h"
#include "LocalHttp.h"
#include "QuoteLinesFile.h"
#include "QuoteSession.h"
#include "ScriptedEnvironment.h"
#include "SubstituteService.h"

#include <QTemporaryDir>
#include <QtTest>

// What the substitute service is told to do to the next call of an operation.
struct Injection
{
    enum Kind { Fault, Http500, Unavailable, Truncate, EmptyResult, Result };
    Kind kind;
    QString operation;
    QString text; // the fault's text, or the result; {host} is the service's host and port
};

// A message the fitter must see: word for word, or only its beginning when the rest is a
// platform's or a server's text.
struct ExpectedMessage
{
    enum Match { Exact, StartsWith };
    QString text;
    Match match = Exact;
};

Q_DECLARE_METATYPE(Injection)
Q_DECLARE_METATYPE(ExpectedMessage)

// A whole run, with the real SOAP client, against the real substitute service and its injected
// failures: the session opening, then the retrieval.
class TestSession : public QObject
{
    Q_OBJECT

private:
    SubstituteService service;
    std::unique_ptr<QTemporaryDir> dir;
    ScriptedEnvironment script;
    std::unique_ptr<QuoteSession> session;
    std::shared_ptr<RunJournal> journal; // the next run's, none when empty
    QStringList familiesShown;

    QString path(const QString &name) const { return dir->filePath(name); }
    QString base() const { return service.baseUrl().toString(); }
    SiteAddresses sites() const { return {base(), base(), base(), base(), base()}; }
    QString a7Address() const
    {
        return base() + QStringLiteral("/3d/index.php?brand=T&range=dressing&sessionQuon=");
    }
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
    // A run as the module starts it, with the configuration written from ini.
    void startRun(const QByteArray &ini, const QString &executableDir = QString(),
                  const QString &linesFile = QStringLiteral("lignes.xml"),
                  const QUrl &serviceUrl = QUrl())
    {
        writeBytes(path(QStringLiteral("config Tavrel.ini")), ini);
        const QString address =
            (serviceUrl.isEmpty() ? service.serviceUrl() : serviceUrl).toString();
        SessionEnvironment environment = script.make(
            [address](const HttpTimeouts &timeouts, const ExchangeObserver &observer) {
                return GetWSQuonNetPortType(false, address, nullptr, {}, timeouts, observer);
            },
            executableDir.isEmpty() ? dir->path() : executableDir);
        environment.journal = journal;
        session = std::make_unique<QuoteSession>(std::move(environment), sites(), path(linesFile),
                                                 path(QStringLiteral("config Tavrel.ini")));
    }
    QString journalText() const { return QString::fromUtf8(readBytes(journal->filePath())); }
    QuoteSession::Next open()
    {
        return session->open([this](const QString &family) { familiesShown << family; });
    }
    static QByteArray soapReturn(const QString &operation, const QByteArray &value)
    {
        const QByteArray name = operation.toUtf8();
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "xmlns:ns1=\"urn:WSQuonnet\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body><ns1:" +
               name + "Response><return xsi:type=\"xsd:string\">" + value +
               "</return></ns1:" + name + "Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    }
    bool inject(const Injection &injection)
    {
        switch (injection.kind) {
        case Injection::Fault:
            return service.failNextWithFault(injection.operation, injection.text);
        case Injection::Http500:
            return service.failNextWithHttp500(injection.operation);
        case Injection::Truncate:
            return service.truncateNext(injection.operation);
        case Injection::Unavailable: // a front's answer while the service is away
            return service.answerNextVerbatim(injection.operation,
                                              "<html><body>Service Unavailable</body></html>",
                                              "text/html", 503);
        case Injection::EmptyResult:
            return service.answerNextVerbatim(injection.operation,
                                              soapReturn(injection.operation, ""),
                                              "text/xml; charset=utf-8");
        case Injection::Result: {
            QString value = injection.text;
            value.replace(QStringLiteral("{host}"), service.baseUrl().authority());
            return service.answerNextVerbatim(injection.operation,
                                              soapReturn(injection.operation, value.toUtf8()),
                                              "text/xml; charset=utf-8");
        }
        }
        return false;
    }
    static QByteArray sessionSection(const QByteArray &ini)
    {
        const qsizetype start = ini.indexOf("[Session]");
        const qsizetype end = ini.indexOf("\r\n[", start + 1);
        return start < 0 ? QByteArray() : ini.mid(start, end < 0 ? -1 : end + 2 - start);
    }
    // Opens a session for a retrieval and seeds its quote with lines.
    void openSessionWithQuote(const devis &lines, const QByteArray &ini)
    {
        startRun(ini);
        QCOMPARE(open(), QuoteSession::Next::KeepWindowOpen);
        QCOMPARE(script.messages, QStringList());
        QVERIFY(!service.seedQuote(lines, session->record().quoteKey).isEmpty());
        operationsReceived();
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sessionOpening_data();
    void sessionOpening();
    void sessionOpensOnce();
    void retrieval_data();
    void retrieval();
    void retrievalAfterAPassingFault_data();
    void retrievalAfterAPassingFault();
    void linesFileNotSaved_data();
    void linesFileNotSaved();
    void writeBackFailureKeepsTheWindowOpenAndAClickRetries();
    void serviceValueThatWouldBreakTheIniIsNotWritten();
    void longErrorTextsAreCut();
    void pdfFolder_data();
    void pdfFolder();
    void wholeJobWhereTheServerClosesConnectionsUnannounced();
    void statusLineSaysWhatTheRunIsDoing();
    void configuratorReopens_data();
    void configuratorReopens();
    void reopeningAfterAFailedSaveFetchesTheQuoteAgain();
    void browserThatDoesNotOpenIsTold();
    void journalTellsWhatTheRunDid();
    void journalTellsHowACallFailed_data();
    void journalTellsHowACallFailed();
    void journalThatCannotBeWrittenLeavesTheRunAlone_data();
    void journalThatCannotBeWrittenLeavesTheRunAlone();
};

// Each of fragments found in text, one after the other.
static void verifyInOrder(const QString &text, const QStringList &fragments)
{
    qsizetype from = 0;
    for (const QString &fragment : fragments) {
        const qsizetype at = text.indexOf(fragment, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("« %1 » not found in what follows:\n%2")
                                         .arg(fragment, text.mid(from))));
        from = at + fragment.size();
    }
}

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
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QVERIFY(service.reset());
    QVERIFY(service.addSession(QStringLiteral("SAVED-S"), QStringLiteral("SAVED-K")));
    dir = std::make_unique<QTemporaryDir>();
    script = ScriptedEnvironment();
    familiesShown.clear();
}

void TestSession::cleanup()
{
    QCOMPARE(script.unexpected, QStringList());
    // Before the folder goes: Windows deletes no file that is still open.
    session.reset();
    journal.reset();
}

void TestSession::sessionOpening_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("reopenSeededQuote"); // CleDevis of section Update names a real quote
    QTest::addColumn<QList<Injection>>("injections");
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<QStringList>("familiesShown");
    QTest::addColumn<QString>("configurator"); // the address written back, without web login
    QTest::addColumn<bool>("webLoginAppended");
    // The one failure message ({session}, {authkey}: the values then held), or empty.
    QTest::addColumn<QString>("failure");

    const QStringList full{"Auth", "InitCde", "GoToIdweb"};
    const QStringList a7{"A7"};
    const QByteArray update = QByteArray(insertA7).replace("ModeInsert=1", "ModeInsert=0");
    const QString elsewhere = QStringLiteral("https://ailleurs.example/cfg?sessionQuon=");

    QTest::newRow("insert_mode_creates_quote_and_opens_configurator")
        << insertA7 << false << QList<Injection>() << full << a7 << a7Address() << true << "";
    QTest::newRow("insert_mode_B0_has_no_range")
        << QByteArray(insertA7).replace("Famille=A7", "Famille=B0") << false << QList<Injection>()
        << full << QStringList{"B0"} << base() + "/3d/index.php?brand=T&sessionQuon=" << true << "";
    QTest::newRow("update_mode_reopens_quote_at_saved_address_whatever_the_family")
        << QByteArray(update).replace("A7", "ZZ") + "[Update]\r\nUrl=" + elsewhere.toUtf8() +
               "\r\nCleDevis=SEEDED\r\n"
        << true << QList<Injection>() << QStringList{"Auth", "EditCde", "GoToIdweb"}
        << QStringList() << elsewhere << true << "";
    QTest::newRow("auth_fault_falls_back_to_saved_session_silently")
        << insertA7 << false << QList<Injection>{{Injection::Fault, "Auth", "Compte inconnu"}}
        << full << a7 << a7Address() << true << "";
    QTest::newRow("auth_http_error_ends_the_opening")
        << insertA7 << false << QList<Injection>{{Injection::Http500, "Auth", ""}}
        << QStringList{"Auth"} << a7 << a7Address() << false
        << "Erreur Exception sur la fonction Auth : ";
    QTest::newRow("initcde_fault_lists_sent_values_and_decodes_accents")
        << insertA7 << false
        << QList<Injection>{{Injection::Fault, "InitCde",
                             "Cr&eacute;ation refus&eacute;e &agrave; ce compte"}}
        << QStringList{"Auth", "InitCde"} << a7 << a7Address() << false
        << "Erreur Exception sur la fonction InitCde : \n\n Session = {session}\n"
           " Authkey = {authkey}\n Code = u42\n Artisan = ART7\n\nCréation refusée à ce compte";
    QTest::newRow("editcde_fault_lists_the_quote_key")
        << update + "[Update]\r\nUrl=https://x/y?sessionQuon=\r\nCleDevis=DV-UPD\r\n"
        << false << QList<Injection>{{Injection::Fault, "EditCde", "Devis verrouill&eacute;"}}
        << QStringList{"Auth", "EditCde"} << a7 << "https://x/y?sessionQuon=" << false
        << "Erreur Exception sur la fonction EditCde : \n\n Session = {session}\n"
           " Authkey = {authkey}\n Code = u42\n Artisan = ART7\n Devis = DV-UPD\n\n"
           "Devis verrouillé";
    QTest::newRow("gotoidweb_empty_login_opens_bare_address")
        << insertA7 << false << QList<Injection>{{Injection::EmptyResult, "GoToIdweb", ""}} << full
        << a7 << a7Address() << false << "";
    QTest::newRow("gotoidweb_truncated_answer")
        << insertA7 << false << QList<Injection>{{Injection::Truncate, "GoToIdweb", ""}} << full
        << a7 << a7Address() << false << "Erreur Exception sur la fonction GoToIdweb : \n\n";
}

void TestSession::sessionOpening()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, reopenSeededQuote);
    QFETCH(QList<Injection>, injections);
    QFETCH(QStringList, operations);
    QFETCH(QStringList, familiesShown);
    QFETCH(QString, configurator);
    QFETCH(bool, webLoginAppended);
    QFETCH(QString, failure);

    if (reopenSeededQuote)
        ini.replace("SEEDED", service.seedQuote(devis()).toUtf8());
    for (const Injection &injection : injections)
        QVERIFY(inject(injection));

    startRun(ini);
    const QuoteSession::Next next = open();
    const SessionRecord record = session->record();

    QCOMPARE(operationsReceived(), operations);
    QCOMPARE(this->familiesShown, familiesShown);
    QCOMPARE(record.configuratorUrl, configurator);
    if (failure.isEmpty()) {
        QCOMPARE(script.messages, QStringList());
        QCOMPARE(next, QuoteSession::Next::KeepWindowOpen);
        QVERIFY(!record.quoteKey.isEmpty());
        QCOMPARE(script.openedUrls.size(), 1);
        const QString opened = script.openedUrls.first();
        QVERIFY2(opened.startsWith(configurator), qPrintable(opened));
        QCOMPARE(opened.size() > configurator.size(), webLoginAppended);
        const bool authRefused = !injections.isEmpty() && injections.first().operation == "Auth";
        QCOMPARE(record.session == QStringLiteral("SAVED-S"), authRefused);
    } else {
        failure.replace("{session}", record.session).replace("{authkey}", record.authKey);
        QCOMPARE(script.messages.size(), 1);
        QVERIFY2(script.messages.first().startsWith(failure), qPrintable(script.messages.first()));
        QCOMPARE(next, QuoteSession::Next::CloseWindow);
        QCOMPARE(script.openedUrls, QStringList());
    }
    QCOMPARE(readBytes(path("config Tavrel.ini")), ini); // the opening writes nothing
}

void TestSession::sessionOpensOnce()
{
    // Qt reports an activation each time the fitter comes back from the browser: a second
    // opening would open a new configurator page each time.
    startRun(insertA7);
    QCOMPARE(open(), QuoteSession::Next::KeepWindowOpen);
    QCOMPARE(open(), QuoteSession::Next::KeepWindowOpen);
    QCOMPARE(operationsReceived(), (QStringList{"Auth", "InitCde", "GoToIdweb"}));
    QCOMPARE(script.openedUrls.size(), 1);
}

void TestSession::retrieval_data()
{
    QTest::addColumn<QList<Injection>>("injections");
    QTest::addColumn<PdfMode>("pdfMode");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("operations");
    // {pdf}: the saved PDF's path; {session}, {authkey}: the values of the opening.
    QTest::addColumn<QList<ExpectedMessage>>("messages");
    QTest::addColumn<bool>("linesWritten");
    QTest::addColumn<bool>("savedSessionWrittenBack"); // else the one the service gave
    QTest::addColumn<bool>("pdfSaved");

    const QStringList all{"Auth", "GetPrintUrl", "GetDevisDetail"};
    const QList<ExpectedMessage> saved{{"Fichier enregistré dans : {pdf}"}};
    using Injections = QList<Injection>;
    using Messages = QList<ExpectedMessage>;

    QTest::newRow("yes_saves_pdf_then_lines_and_session")
        << Injections() << PdfMode::Normal << QList<bool>{true} << all << saved << true << false
        << true;
    QTest::newRow("no_downloads_nothing") << Injections() << PdfMode::Normal << QList<bool>{false}
                                          << all << Messages() << true << false << false;
    QTest::newRow("empty_print_url_asks_nothing")
        << Injections{{Injection::EmptyResult, "GetPrintUrl", ""}} << PdfMode::Normal
        << QList<bool>() << all << Messages() << true << false << false;
    QTest::newRow("auth_fault_silent_uses_saved_session")
        << Injections{{Injection::Fault, "Auth", "Session expir&eacute;e"}} << PdfMode::Normal
        << QList<bool>{false} << all << Messages() << true << true << false;
    QTest::newRow("auth_fault_heads_later_error")
        << Injections{{Injection::Fault, "Auth", "T1 &eacute;"},
                      {Injection::Fault, "GetDevisDetail", "T2 &agrave;"}}
        << PdfMode::Normal << QList<bool>{false} << all << Messages{{"T1 é\n\nT2 à"}} << false
        << true << false;
    QTest::newRow("auth_http_error_lists_values_and_stops")
        << Injections{{Injection::Http500, "Auth", ""}} << PdfMode::Normal << QList<bool>()
        << QStringList{"Auth"}
        << Messages{{"Erreur Exception sur la fonction Auth : \n\n Code = u42\n Authpass = "
                     "5d1e9b07c4a2f3e86b0d7c9a1e4f2b63\n Session = {session}\n"
                     " Authkey = {authkey}\n\n",
                     ExpectedMessage::StartsWith}}
        << false << false << false;
    QTest::newRow("getprinturl_fault_skips_lines")
        << Injections{{Injection::Fault, "GetPrintUrl", "Impression indisponible"}}
        << PdfMode::Normal << QList<bool>() << QStringList{"Auth", "GetPrintUrl"}
        << Messages{{"\n\nImpression indisponible"}} << false << false << false;
    QTest::newRow("pdf_404_skips_lines")
        << Injections() << PdfMode::Missing << QList<bool>{true}
        << QStringList{"Auth", "GetPrintUrl"}
        << Messages{{"\n\nTéléchargement du PDF impossible", ExpectedMessage::StartsWith}} << false
        << false << false;
    QTest::newRow("truncated_quote_writes_no_lines")
        << Injections{{Injection::Truncate, "GetDevisDetail", ""}} << PdfMode::Normal
        << QList<bool>{false} << all << Messages{{"\n\n", ExpectedMessage::StartsWith}} << false
        << false << false;
}

void TestSession::retrieval()
{
    QFETCH(QList<Injection>, injections);
    QFETCH(PdfMode, pdfMode);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, operations);
    QFETCH(QList<ExpectedMessage>, messages);
    QFETCH(bool, linesWritten);
    QFETCH(bool, savedSessionWrittenBack);
    QFETCH(bool, pdfSaved);

    const devis quote{ligne{"Porte & cadre", "H 2500\nL 900", "Chambre", "iVBORw0KGgo=", "489.90",
                            "2", "1.20", "979.80"},
                      ligne{"Étagère", "", "Dressing", "", "35", "4", "0.30", "140.00"}};
    writeBytes(path("lignes.xml"), "previous lines file");
    openSessionWithQuote(quote, insertA7);
    const SessionRecord opening = session->record();

    QVERIFY(service.setPdfMode(pdfMode));
    for (const Injection &injection : injections)
        QVERIFY(inject(injection));
    script.answers = answers;

    QCOMPARE(session->retrieve(), QuoteSession::Next::CloseWindow);

    QCOMPARE(operationsReceived(), operations);
    const QString pdfPath = QDir::toNativeSeparators(path("PDF/TAVREL_07022024_14-38-40.pdf"));
    QCOMPARE(script.messages.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i) {
        QString expected = messages.at(i).text;
        expected.replace("{pdf}", pdfPath)
            .replace("{session}", opening.session)
            .replace("{authkey}", opening.authKey);
        if (messages.at(i).match == ExpectedMessage::StartsWith)
            QVERIFY2(script.messages.at(i).startsWith(expected), qPrintable(script.messages.at(i)));
        else
            QCOMPARE(script.messages.at(i), expected);
    }
    QCOMPARE(script.questions.size(), answers.size());
    QCOMPARE(readBytes(path("lignes.xml")),
             linesWritten ? quoteLinesFileBytes(quote) : QByteArray("previous lines file"));

    const SessionRecord written = session->record();
    if (savedSessionWrittenBack) {
        QCOMPARE(written.session, QStringLiteral("SAVED-S"));
        QCOMPARE(written.authKey, QStringLiteral("SAVED-K"));
    } else {
        QVERIFY(!written.session.isEmpty() && written.session != QStringLiteral("SAVED-S"));
    }
    const QByteArray ini = readBytes(path("config Tavrel.ini"));
    QCOMPARE(sessionSection(ini), "[Session]\r\nAuthKey=" + written.authKey.toUtf8() +
                                      "\r\nSession=" + written.session.toUtf8() +
                                      "\r\nAutre=garde\r\nCleDevis=" + opening.quoteKey.toUtf8() +
                                      "\r\nUrl=" + a7Address().toUtf8() + "\r\n");
    QVERIFY(ini.startsWith(insertA7.left(insertA7.indexOf("[Session]"))));
    QVERIFY(ini.endsWith("[Configurateur]\r\nFamille=A7\r\n"));

    if (pdfSaved) {
        const QByteArray pdf = readBytes(path("PDF/TAVREL_07022024_14-38-40.pdf"));
        QVERIFY2(pdf.startsWith("%PDF-") && pdf.trimmed().endsWith("%%EOF"),
                 pdf.left(40).constData());
    } else {
        QVERIFY(!QFile::exists(path("PDF/TAVREL_07022024_14-38-40.pdf")));
    }
}

void TestSession::retrievalAfterAPassingFault_data()
{
    QTest::addColumn<QList<Injection>>("injections");
    QTest::addColumn<QList<bool>>("retryAnswers"); // « Réessayer » for true
    QTest::addColumn<int>("offers");
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<bool>("linesWritten");
    using Injections = QList<Injection>;
    const QStringList once{"Auth", "GetPrintUrl", "GetDevisDetail"};

    // Each « Réessayer » runs the retrieval again from its login, the PDF question included.
    QTest::newRow("quote_cut_mid_answer_then_retried")
        << Injections{{Injection::Truncate, "GetDevisDetail", ""}} << QList<bool>{true} << 1
        << once + once << true;
    QTest::newRow("front_503_on_the_login_then_retried")
        << Injections{{Injection::Unavailable, "Auth", ""}} << QList<bool>{true} << 1
        << QStringList{"Auth"} + once << true;
    QTest::newRow("cut_three_times_then_closed")
        << Injections{{Injection::Truncate, "GetDevisDetail", ""},
                      {Injection::Truncate, "GetDevisDetail", ""},
                      {Injection::Truncate, "GetDevisDetail", ""}}
        << QList<bool>{true, true, false} << 3 << once + once + once << false;
    // A failure that will not pass gets its single OK, as before.
    QTest::newRow("http_500_is_no_passing_fault")
        << Injections{{Injection::Http500, "GetDevisDetail", ""}} << QList<bool>() << 0 << once
        << false;
}

// A failure that may pass offers « Réessayer » / « Fermer »: the host's files are written once
// the retrieval has ended, with the lines of the attempt that succeeded, or none after « Fermer ».
void TestSession::retrievalAfterAPassingFault()
{
    QFETCH(QList<Injection>, injections);
    QFETCH(QList<bool>, retryAnswers);
    QFETCH(int, offers);
    QFETCH(QStringList, operations);
    QFETCH(bool, linesWritten);

    const devis quote{ligne{"Porte", "", "Chambre", "", "10", "1", "0", "10"}};
    writeBytes(path("lignes.xml"), "previous lines file");
    openSessionWithQuote(quote, insertA7);
    for (const Injection &injection : injections)
        QVERIFY(inject(injection));
    script.retryAnswers = retryAnswers;
    script.answers = QList<bool>(retryAnswers.size() + 1, false); // no PDF, each attempt asks

    QCOMPARE(session->retrieve(), QuoteSession::Next::CloseWindow);

    QCOMPARE(operationsReceived(), operations);
    QCOMPARE(script.retryOffers.size(), offers);
    QCOMPARE(script.messages.size(), offers > 0 ? offers : 1);
    QCOMPARE(readBytes(path("lignes.xml")),
             linesWritten ? quoteLinesFileBytes(quote) : QByteArray("previous lines file"));
    const QByteArray ini = readBytes(path("config Tavrel.ini"));
    QVERIFY(sessionSection(ini).contains("CleDevis=" + session->record().quoteKey.toUtf8()));
    QCOMPARE(script.unexpected, QStringList());
}

void TestSession::linesFileNotSaved_data()
{
    QTest::addColumn<QString>("linesFile");
    QTest::addColumn<int>("diskLimit"); // bytes a file may grow to, 0 for no limit
    QTest::addColumn<bool>("heldByHost");

    QTest::newRow("folder_missing") << "missing folder/lignes.xml" << 0 << false;
    QTest::newRow("path_is_a_folder") << "a folder" << 0 << false;
    QTest::newRow("disk_full_keeps_the_previous_file_whole") << "lignes.xml" << 300 << false;
#ifdef Q_OS_WIN
    // The host still has the previous lines file open without delete sharing: Windows renames
    // nothing over it, and the lines file is never written in place (a cut one would pass for a
    // quote). Elsewhere an open file is no obstacle to the replace.
    QTest::newRow("held_open_by_the_host_keeps_the_previous_file") << "lignes.xml" << 0 << true;
#endif
}

void TestSession::linesFileNotSaved()
{
    QFETCH(QString, linesFile);
    QFETCH(int, diskLimit);
    QFETCH(bool, heldByHost);
    QVERIFY(QDir().mkdir(path("a folder")));
    writeBytes(path("lignes.xml"), "previous lines file");
    std::optional<HeldFile> host;
    if (heldByHost) {
        host.emplace(path("lignes.xml"), HeldFile::ReadWriteSharing);
        QVERIFY(host->isOpen());
    }

    // The host must not find the new quote key beside an old lines file: the fitter is told,
    // the configuration is left alone and the window stays for another try.
    startRun(insertA7, QString(), linesFile);
    QCOMPARE(open(), QuoteSession::Next::KeepWindowOpen);
    const devis quote{ligne{"Porte", QByteArray(200, 'd'), "", "", "1", "1", "0", "1"}};
    QVERIFY(!service.seedQuote(quote, session->record().quoteKey).isEmpty());
    // The PDF is saved first, so that the retry shows it is not fetched again; on a full disk
    // there is no room for it.
    if (diskLimit > 0)
        QVERIFY(
            service.answerNextVerbatim("GetPrintUrl", soapReturn("GetPrintUrl", ""), "text/xml"));
    else
        script.answers = {true};
    const qsizetype pdfMessages = diskLimit > 0 ? 0 : 1;
    {
        std::unique_ptr<FileSizeLimit> diskFull;
        if (diskLimit > 0)
            diskFull = std::make_unique<FileSizeLimit>(diskLimit);
        QCOMPARE(session->retrieve(), QuoteSession::Next::KeepWindowOpen);
    }
    QCOMPARE(script.messages.size(), pdfMessages + 1); // where the PDF was saved, the failure
    const QString expected = QStringLiteral("Impossible d'écrire le fichier ") +
                             QDir::toNativeSeparators(path(linesFile));
    QVERIFY2(script.messages.last().startsWith(expected), qPrintable(script.messages.last()));
    QCOMPARE(readBytes(path("config Tavrel.ini")), insertA7);
    QCOMPARE(readBytes(path("lignes.xml")), QByteArray("previous lines file"));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), 2); // no temporary file left

    // The fitter frees the place and presses again: only the files are written, with the quote
    // already fetched; the service is not asked again, nor the PDF question.
    operationsReceived();
    host.reset();
    QDir().mkdir(path("missing folder"));
    QDir(path("a folder")).removeRecursively();
    QCOMPARE(session->retrieve(), QuoteSession::Next::CloseWindow);
    QCOMPARE(operationsReceived(), QStringList());
    QCOMPARE(script.messages.size(), pdfMessages + 1);
    QCOMPARE(readBytes(path(linesFile)), quoteLinesFileBytes(quote));
    QVERIFY(readBytes(path("config Tavrel.ini"))
                .contains("CleDevis=" + session->record().quoteKey.toUtf8()));
}

void TestSession::writeBackFailureKeepsTheWindowOpenAndAClickRetries()
{
    // The host's file is larger than the lines file: a limit between the two lets the lines
    // file through and stops the write-back, as a full disk might.
    const QByteArray ini = insertA7 + "; " + QByteArray(400, '-') + "\r\n";
    openSessionWithQuote(devis(), ini);
    QVERIFY(service.answerNextVerbatim("GetPrintUrl", soapReturn("GetPrintUrl", ""), "text/xml"));
    {
        const FileSizeLimit diskAlmostFull(200);
        QCOMPARE(session->retrieve(), QuoteSession::Next::KeepWindowOpen);
    }
    QCOMPARE(script.messages.size(), 1);
    QVERIFY2(script.messages.last().startsWith(QStringLiteral("Impossible d'écrire le fichier ")),
             qPrintable(script.messages.last()));
    QCOMPARE(readBytes(path("config Tavrel.ini")), ini);
    QCOMPARE(readBytes(path("lignes.xml")), quoteLinesFileBytes(devis()));

    // The next press writes only the session record: no new login, no quote fetched again.
    operationsReceived();
    QCOMPARE(session->retrieve(), QuoteSession::Next::CloseWindow);
    QCOMPARE(operationsReceived(), QStringList());
    QCOMPARE(script.messages.size(), 1);
    QVERIFY(readBytes(path("config Tavrel.ini"))
                .contains("CleDevis=" + session->record().quoteKey.toUtf8()));
}

void TestSession::serviceValueThatWouldBreakTheIniIsNotWritten()
{
    // An auth key ending in a line break and a section would move the host's keys under a new
    // section: the write-back keeps the old key, stores the rest and says so.
    openSessionWithQuote(devis(), insertA7);
    QVERIFY(service.addSession("S-CRLF", "K\r\n[Update]\r\nUrl=x"));
    QVERIFY(service.answerNextVerbatim(
        "Auth",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<AuthResponse><session>S-CRLF</session><authkey>K&#13;&#10;[Update]&#13;&#10;Url=x</"
        "authkey>"
        "</AuthResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>",
        "text/xml; charset=utf-8"));
    QVERIFY(service.answerNextVerbatim("GetPrintUrl", soapReturn("GetPrintUrl", ""), "text/xml"));
    QCOMPARE(session->retrieve(), QuoteSession::Next::CloseWindow);
    // Told once, and the run ends as usual: pressing again could not store it either.
    QCOMPARE(script.messages,
             QStringList{"Le service Tavrel a renvoyé une valeur contenant un saut de ligne ou un "
                         "caractère nul pour Session/AuthKey : elle n'a pas été enregistrée dans "
                         "le fichier config Tavrel. Le devis a bien été récupéré."});
    QCOMPARE(readBytes(path("lignes.xml")), quoteLinesFileBytes(devis()));
    // The old key stays; the session and the quote's key and address are stored.
    QCOMPARE(sessionSection(readBytes(path("config Tavrel.ini"))),
             "[Session]\r\nAuthKey=SAVED-K\r\nSession=S-CRLF\r\nAutre=garde\r\nCleDevis=" +
                 session->record().quoteKey.toUtf8() + "\r\nUrl=" + a7Address().toUtf8() + "\r\n");
}

void TestSession::longErrorTextsAreCut()
{
    // A server that answers with a novel must not freeze the window in a giant message box.
    openSessionWithQuote(devis(), insertA7);
    QVERIFY(service.failNextWithFault("GetPrintUrl", QString(10'000, QLatin1Char('x'))));
    QCOMPARE(session->retrieve(), QuoteSession::Next::CloseWindow);
    QCOMPARE(script.messages.size(), 1);
    const QString shown = script.messages.first();
    QVERIFY2(shown.size() < 4200, qPrintable(QString::number(shown.size())));
    QVERIFY(shown.startsWith(QStringLiteral("\n\nxxxx")));
    QVERIFY(shown.endsWith(QStringLiteral("caractères de plus ne sont pas affichés]")));
}

enum class PdfFolder { Blocked, Existing, Missing, ReadOnly };

void TestSession::pdfFolder_data()
{
    QTest::addColumn<PdfFolder>("folder");
    QTest::newRow("folder_cannot_be_created_retrieval_goes_on") << PdfFolder::Blocked;
    QTest::newRow("existing_folder_used_and_same_second_file_replaced") << PdfFolder::Existing;
    QTest::newRow("missing_folder_made_beside_the_executable") << PdfFolder::Missing;
    // As under C:\Program Files for a fitter without administrator rights.
    QTest::newRow("existing_folder_refusing_new_files_retrieval_goes_on") << PdfFolder::ReadOnly;
}

void TestSession::pdfFolder()
{
    QFETCH(PdfFolder, folder);
    QString executableDir = dir->path();
    if (folder == PdfFolder::Blocked) {
        // The executable's folder is read-only for the module: here a file stands where the
        // folder's parent should be, which stops even root.
        writeBytes(path("not-a-folder"), "x");
        executableDir = path("not-a-folder");
    } else if (folder == PdfFolder::Existing) {
        QVERIFY(QDir().mkdir(path("PDF")));
        writeBytes(path("PDF/TAVREL_07022024_14-38-40.pdf"), "an older PDF of the same second");
    }
    std::optional<PermissionsFor> readOnly;
    std::optional<ObeyPermissionBits> asUser;
    if (folder == PdfFolder::ReadOnly) {
#ifdef Q_OS_WIN
        QSKIP("A Windows folder refuses new files through its access control list, which Wine "
              "does not enforce");
#else
        QVERIFY(QDir().mkdir(path("PDF")));
        readOnly.emplace(path("PDF"), readOnlyFolderPermissions);
        asUser.emplace();
        QVERIFY2(ObeyPermissionBits::holdFor(path("PDF")), "the folder's bits do not hold");
#endif
    }
    startRun(insertA7, executableDir);
    QCOMPARE(open(), QuoteSession::Next::KeepWindowOpen);
    QVERIFY(!service.seedQuote(devis(), session->record().quoteKey).isEmpty());
    script.answers = {true};
    operationsReceived();
    QCOMPARE(session->retrieve(), QuoteSession::Next::CloseWindow);
    asUser.reset();

    QCOMPARE(operationsReceived(), (QStringList{"Auth", "GetPrintUrl", "GetDevisDetail"}));
    QCOMPARE(readBytes(path("lignes.xml")), quoteLinesFileBytes(devis()));
    if (folder == PdfFolder::Blocked || folder == PdfFolder::ReadOnly) {
        QCOMPARE(script.messages,
                 QStringList{"Impossible de créer le répertoire PDF du module Tavrel."});
    } else {
        const QString saved = path("PDF/TAVREL_07022024_14-38-40.pdf");
        QCOMPARE(script.messages,
                 QStringList{"Fichier enregistré dans : " + QDir::toNativeSeparators(saved)});
        QVERIFY(readBytes(saved).startsWith("%PDF-"));
    }
}

void TestSession::wholeJobWhereTheServerClosesConnectionsUnannounced()
{
    // The server keeps each connection a moment after its answer, says nothing of closing it and
    // reads nothing more: a call sent down a connection used before would be lost, since no
    // request is ever sent twice.
    LingeringCloseFront front;
    QVERIFY(front.listen(service.port()));
    startRun(insertA7, QString(), QStringLiteral("lignes.xml"),
             front.url(QStringLiteral("/api/index.php")));
    const QuoteSession::Next afterOpening = open();
    QCOMPARE(script.messages.join(u'|'), QString());
    QCOMPARE(afterOpening, QuoteSession::Next::KeepWindowOpen);
    const devis quote{ligne{"Porte", "H 2500", "Chambre", "", "489.90", "2", "1.20", "979.80"}};
    QVERIFY(!service.seedQuote(quote, session->record().quoteKey).isEmpty());
    script.answers = {true};
    session->prepareRetrieval(); // the fitter back at the window
    QCOMPARE(session->retrieve(), QuoteSession::Next::CloseWindow);

    const QString saved = path("PDF/TAVREL_07022024_14-38-40.pdf");
    QCOMPARE(script.messages,
             QStringList{"Fichier enregistré dans : " + QDir::toNativeSeparators(saved)});
    QCOMPARE(readBytes(path("lignes.xml")), quoteLinesFileBytes(quote));
    QVERIFY(readBytes(path("config Tavrel.ini"))
                .contains("CleDevis=" + session->record().quoteKey.toUtf8()));
    QCOMPARE(operationsReceived(), QStringList({"Auth", "InitCde", "GoToIdweb", "Auth",
                                                "GetPrintUrl", "GetDevisDetail"}));
    // One connection each, the PDF's too; those opened ahead that the run had no use for (it
    // cannot know how long the fitter takes to answer) carried nothing.
    QCOMPARE(front.connectionsReused(), 0);
    QVERIFY2(front.connections() >= 7 && front.connections() <= 9,
             qPrintable(QString::number(front.connections())));
}

void TestSession::statusLineSaysWhatTheRunIsDoing()
{
    startRun(insertA7);
    QCOMPARE(open(), QuoteSession::Next::KeepWindowOpen);
    QCOMPARE(script.steps, (QStringList{"Connexion au service Tavrel…", "", "Création du devis…",
                                        "", "Ouverture du configurateur…", ""}));
    script.steps.clear();
    script.answers = {true};
    QCOMPARE(session->retrieve(), QuoteSession::Next::CloseWindow);
    // The PDF's download is a step within the retrieval, which gets the line back after it.
    QCOMPARE(script.steps,
             (QStringList{"Connexion au service Tavrel…", "", "Récupération du devis…",
                          "Téléchargement du PDF…", "Récupération du devis…", "", "Enregistrement…",
                          "", "Enregistrement…", ""}));
}

void TestSession::configuratorReopens_data()
{
    QTest::addColumn<bool>("webLoginFails");
    QTest::newRow("new_web_login_opens_the_same_address") << false;
    QTest::newRow("failed_web_login_told_as_at_the_opening") << true;
}

// A fitter who closed the configurator's page: a new one-time web login (the browser spent the
// first), the same address, no new quote and no file written.
void TestSession::configuratorReopens()
{
    QFETCH(bool, webLoginFails);
    startRun(insertA7);
    QCOMPARE(open(), QuoteSession::Next::KeepWindowOpen);
    QVERIFY(session->canReopenConfigurator());
    operationsReceived();
    if (webLoginFails)
        QVERIFY(service.truncateNext("GoToIdweb"));

    session->reopenConfigurator();

    QCOMPARE(operationsReceived(), QStringList{"GoToIdweb"});
    if (webLoginFails) {
        QCOMPARE(script.messages.size(), 1);
        QVERIFY2(
            script.messages.first().startsWith("Erreur Exception sur la fonction GoToIdweb : \n\n"),
            qPrintable(script.messages.first()));
        QCOMPARE(script.openedUrls.size(), 1);
    } else {
        QCOMPARE(script.messages, QStringList());
        QCOMPARE(script.openedUrls.size(), 2);
        QVERIFY(script.openedUrls.at(1).startsWith(a7Address()));
        QVERIFY(script.openedUrls.at(1) != script.openedUrls.at(0));
        // The new login is a real one: the configurator takes it.
        QVERIFY(!service.openConfigurator(QUrl(script.openedUrls.at(1))).isEmpty());
    }
    QCOMPARE(readBytes(path("config Tavrel.ini")), insertA7);
    QVERIFY(!QFile::exists(path("lignes.xml")));
    // The retrieval is untouched.
    script.answers = {false};
    QCOMPARE(session->retrieve(), QuoteSession::Next::CloseWindow);
    QCOMPARE(readBytes(path("lignes.xml")), quoteLinesFileBytes(devis()));
}

// The lines of a press whose file could not be saved are those of the quote then: once the
// fitter has reopened the configurator and changed the quote, the next press fetches it again.
void TestSession::reopeningAfterAFailedSaveFetchesTheQuoteAgain()
{
    const ligne door{"Porte", "", "", "", "1", "1", "0", "1"};
    const ligne shelf{"Étagère", "", "", "", "4", "2", "0", "8"};
    startRun(insertA7, QString(), QStringLiteral("absent/lignes.xml"));
    QCOMPARE(open(), QuoteSession::Next::KeepWindowOpen);
    const QString quoteKey = session->record().quoteKey;
    QVERIFY(!service.seedQuote(devis{door}, quoteKey).isEmpty());
    script.answers = {false};
    QCOMPARE(session->retrieve(), QuoteSession::Next::KeepWindowOpen); // no such folder
    QCOMPARE(script.messages.size(), 1);

    // The press logged in anew: the quote is opened in that session before the web login.
    operationsReceived();
    session->reopenConfigurator();
    QCOMPARE(operationsReceived(), (QStringList{"EditCde", "GoToIdweb"}));
    QCOMPARE(script.openedUrls.size(), 2);
    QVERIFY(!service.seedQuote(devis{door, shelf}, quoteKey).isEmpty()); // a line added
    QVERIFY(QDir().mkdir(path("absent")));
    script.answers = {false};
    QCOMPARE(session->retrieve(), QuoteSession::Next::CloseWindow);

    QCOMPARE(operationsReceived(), (QStringList{"Auth", "GetPrintUrl", "GetDevisDetail"}));
    QCOMPARE(readBytes(path("absent/lignes.xml")), quoteLinesFileBytes(devis{door, shelf}));
    QCOMPARE(script.messages.size(), 1);
}

// No browser took the address: the fitter is told, in French, with the address to open
// themselves (its web login is not spent), and can try again from the window.
void TestSession::browserThatDoesNotOpenIsTold()
{
    journal = std::make_shared<RunJournal>(path("journal"));
    script.browserFailure = QStringLiteral("xdg-open a échoué, code de sortie 3");
    startRun(insertA7);
    QCOMPARE(open(), QuoteSession::Next::KeepWindowOpen);

    QCOMPARE(script.openedUrls.size(), 1);
    QCOMPARE(script.offeredAddresses, script.openedUrls);
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages.first(),
             QStringLiteral("Le configurateur Tavrel n'a pas pu être ouvert dans votre navigateur "
                            "(xdg-open a échoué, code de sortie 3).\n\nCopiez cette adresse dans "
                            "votre navigateur pour faire votre chiffrage, ou cliquez sur "
                            "« Rouvrir le configurateur » pour réessayer :\n") +
                 script.openedUrls.first());
    QVERIFY(!service.openConfigurator(QUrl(script.offeredAddresses.first())).isEmpty());
    QVERIFY(journalText().contains(
        QStringLiteral("Navigateur non ouvert : xdg-open a échoué, code de sortie 3\r\n")));
    QVERIFY(session->canReopenConfigurator());

    script.browserFailure.clear();
    session->reopenConfigurator();
    QCOMPARE(script.openedUrls.size(), 2);
    QCOMPARE(script.messages.size(), 1);
    script.answers = {false};
    QCOMPARE(session->retrieve(), QuoteSession::Next::CloseWindow);
    QVERIFY(readBytes(path("config Tavrel.ini")).contains("CleDevis="));
}

void TestSession::journalTellsWhatTheRunDid()
{
    // Support reads what the fitter did and met, never the keys that open the service, nor the
    // quote.
    journal = std::make_shared<RunJournal>(path("journal"));
    const devis quote{ligne{"Porte JOURNAL-TEST", "H 2500", "Chambre", "iVBORw0KGgo=", "489.90",
                            "2", "1.20", "979.80"}};
    openSessionWithQuote(quote, insertA7);
    script.answers = {true};
    QCOMPARE(session->retrieve(), QuoteSession::Next::CloseWindow);

    const QString text = journalText();
    const QString call = QStringLiteral("Appel %1 (") + service.serviceUrl().toString() +
                         QStringLiteral(") : HTTP 200, ");
    const QString pdf = path("PDF/TAVREL_07022024_14-38-40.pdf");
    const QString webLogin = script.openedUrls.first().mid(a7Address().size());
    QVERIFY(webLogin.size() >= 6);
    verifyInOrder(text, {"Configuration : famille « A7 », nouveau devis",
                         "Étape : Connexion au service Tavrel…",
                         call.arg("Auth"),
                         " ms, réussi",
                         "Fin de l'étape : Connexion au service Tavrel… (",
                         "Étape : Création du devis…",
                         call.arg("InitCde"),
                         call.arg("GoToIdweb"),
                         "Navigateur : " + base() + "/3d/index.php?…\r\n",
                         "Étape : Récupération du devis…",
                         call.arg("GetPrintUrl"),
                         "Question : Voulez-vous télécharger le PDF Tavrel ?",
                         "Réponse : Oui",
                         "Étape : Téléchargement du PDF…",
                         "Appel PDF (",
                         ") : HTTP 200, ",
                         QStringLiteral("PDF écrit : %1 (%2 octets)")
                             .arg(QDir::toNativeSeparators(pdf))
                             .arg(QFileInfo(pdf).size()),
                         "Message : Fichier enregistré dans : ",
                         call.arg("GetDevisDetail"),
                         "Fin de l'étape : Récupération du devis… (",
                         QStringLiteral("Fichier des lignes écrit : %1 (%2 octets)")
                             .arg(QDir::toNativeSeparators(path("lignes.xml")))
                             .arg(quoteLinesFileBytes(quote).size()),
                         QStringLiteral("Configuration écrite : %1 (%2 octets)")
                             .arg(QDir::toNativeSeparators(path("config Tavrel.ini")))
                             .arg(readBytes(path("config Tavrel.ini")).size())});
    const SessionRecord record = session->record();
    for (const QString &secret : {QStringLiteral("5d1e9b07c4a2f3e86b0d7c9a1e4f2b63"),
                                  record.session, record.authKey, webLogin})
        QVERIFY2(!text.contains(secret), qPrintable(secret));
    QVERIFY(!text.contains("JOURNAL-TEST"));
    QVERIFY(!text.contains("iVBORw0KGgo"));
    QVERIFY(text.endsWith("\r\n"));
    QCOMPARE(text.count(u'\n'), text.count(QStringLiteral("\r\n")));
}

void TestSession::journalTellsHowACallFailed_data()
{
    QTest::addColumn<QList<Injection>>("injections");
    QTest::addColumn<bool>("atRetrieval"); // else at the opening
    QTest::addColumn<bool>("serviceDown");
    QTest::addColumn<QStringList>("told"); // in this order; {url}: the service's address

    QTest::newRow("fault_text_as_the_service_sent_it")
        << QList<Injection>{{Injection::Fault, "InitCde", "Cr&eacute;ation refus&eacute;e"}}
        << false << false
        << QStringList{"Appel InitCde ({url}) : HTTP 500, ",
                       ", faute du service : Cr&eacute;ation refus&eacute;e\r\n",
                       "Message : Erreur Exception sur la fonction InitCde : ", "Création refusée"};
    QTest::newRow("http_error_without_fault")
        << QList<Injection>{{Injection::Http500, "Auth", ""}} << false << false
        << QStringList{"Appel Auth ({url}) : HTTP 500, ",
                       ", échec : ", "Message : Erreur Exception sur la fonction Auth : "};
    QTest::newRow("answer_cut_short")
        << QList<Injection>{{Injection::Truncate, "GoToIdweb", ""}} << false << false
        << QStringList{"Appel GoToIdweb ({url}) : HTTP 200, ",
                       ", échec : ", "Message : Erreur Exception sur la fonction GoToIdweb : "};
    QTest::newRow("no_server_listening")
        << QList<Injection>() << false << true
        << QStringList{"Appel Auth ({url}) : sans réponse HTTP, 0 octets en ",
                       ", échec : ", "Message : Erreur Exception sur la fonction Auth : "};
    QTest::newRow("fault_quoting_the_fixed_web_key")
        << QList<Injection>{{Injection::Fault, "GoToIdweb", "UniqCode R3NWQX82HKTJZD5M inconnu"}}
        << false << false
        << QStringList{"Appel GoToIdweb ({url}) : HTTP 500, ",
                       ", faute du service : UniqCode R3… inconnu\r\n"};
    // The print address opens the PDF: in the journal, neither its user nor its query.
    QTest::newRow("pdf_address_without_user_nor_query")
        << QList<Injection>{{Injection::Result, "GetPrintUrl",
                             "http://fitter:pw@{host}/absent.pdf?sig=S1GN4TURE"}}
        << true << false
        << QStringList{"Appel PDF ({base}/absent.pdf) : HTTP 404, ",
                       ", échec : ", "{base}/absent.pdf?…", "Message : ", "{base}/absent.pdf?…"};
    QTest::newRow("retrieval_login_message_lists_the_pass_masked")
        << QList<Injection>{{Injection::Http500, "Auth", ""}} << true << false
        << QStringList{"Appel Auth ({url}) : HTTP 500, ",
                       "Message : Erreur Exception sur la fonction Auth : ",
                       "\r\n                          Authpass = 5d…\r\n"};
}

void TestSession::journalTellsHowACallFailed()
{
    QFETCH(QList<Injection>, injections);
    QFETCH(bool, atRetrieval);
    QFETCH(bool, serviceDown);
    QFETCH(QStringList, told);

    journal = std::make_shared<RunJournal>(path("journal"));
    QUrl url = service.serviceUrl();
    if (serviceDown)
        url.setPort(freeLocalPort());
    startRun(insertA7, QString(), QStringLiteral("lignes.xml"), url);
    if (atRetrieval)
        QCOMPARE(open(), QuoteSession::Next::KeepWindowOpen);
    for (const Injection &injection : injections)
        QVERIFY(inject(injection));
    script.answers = {true}; // the PDF question, where it is asked
    QCOMPARE(atRetrieval ? session->retrieve() : open(), QuoteSession::Next::CloseWindow);
    QCOMPARE(script.messages.size(), 1);

    const QString text = journalText();
    for (QString &fragment : told)
        fragment.replace("{url}", url.toString()).replace("{base}", base());
    verifyInOrder(text, told);
    const SessionRecord record = session->record();
    for (const QString &secret :
         {QStringLiteral("5d1e9b07c4a2f3e86b0d7c9a1e4f2b63"), QStringLiteral("R3NWQX82HKTJZD5M"),
          QStringLiteral("S1GN4TURE"), QStringLiteral("fitter:pw"), record.session, record.authKey})
        QVERIFY2(secret.isEmpty() || !text.contains(secret), qPrintable(secret));
}

void TestSession::journalThatCannotBeWrittenLeavesTheRunAlone_data()
{
    QTest::addColumn<bool>("folderBlocked");
    QTest::addColumn<int>("diskLimit"); // bytes a file may grow to, 0 for no limit

    // Above the lines file and the configuration, below a whole run's journal.
    QTest::newRow("disk_full_midway") << false << 1200;
    QTest::newRow("a_file_where_the_folder_goes") << true << 0;
}

void TestSession::journalThatCannotBeWrittenLeavesTheRunAlone()
{
    QFETCH(bool, folderBlocked);
    QFETCH(int, diskLimit);
    if (folderBlocked)
        writeBytes(path("journal"), "not a folder");
    journal = std::make_shared<RunJournal>(path("journal"));
    QCOMPARE(journal->filePath().isEmpty(), folderBlocked);

    const devis quote{ligne{"Porte", "", "", "", "1", "1", "0", "1"}};
    {
        std::unique_ptr<FileSizeLimit> diskFull;
        if (diskLimit > 0)
            diskFull = std::make_unique<FileSizeLimit>(diskLimit);
        openSessionWithQuote(quote, insertA7);
        script.answers = {false};
        QCOMPARE(session->retrieve(), QuoteSession::Next::CloseWindow);
    }

    QCOMPARE(script.messages, QStringList());
    QCOMPARE(readBytes(path("lignes.xml")), quoteLinesFileBytes(quote));
    QVERIFY(readBytes(path("config Tavrel.ini"))
                .contains("CleDevis=" + session->record().quoteKey.toUtf8()));
    if (diskLimit > 0) {
        // Written up to the full disk: to the byte where a write may be cut (Linux), to the
        // last whole line where it is refused whole (Windows).
        const qint64 written = QFileInfo(journal->filePath()).size();
        QVERIFY2(written <= diskLimit && written > diskLimit - 200,
                 qPrintable(QString::number(written)));
        QVERIFY(journalText().startsWith(QStringLiteral("20")));
    }
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
