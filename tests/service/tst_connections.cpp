// Which connection each request goes on, against servers that close connections under a client
// that keeps them: every call of a whole run reaches the service exactly once, a call that
// creates a quote never goes down a connection used before, and a kept connection is taken only
// where the server announced it.
#include "BlockingHttp.h"
#include "ConnectionPool.h"
#include "GetWSQuonNetPortType.h"
#include "LingeringCloseFront.h"
#include "PdfDownload.h"
#include "ScriptedHttpServer.h"
#include "SoapErrors.h"
#include "SubstituteService.h"
#include "TlsFront.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QString code = QStringLiteral("CCOBRELLE");
const QString pass = QStringLiteral("5d1e9b07c4a2f3e86b0d7c9a1e4f2b63");
const QString artisan = QStringLiteral("ART0042");

// What the service received, one name per request: the SOAP operation, or "PDF".
QStringList received(SubstituteService &service)
{
    QStringList names;
    for (const RecordedRequest &request : service.requests())
        names << (request.path.startsWith(u"/pdf/") ? QStringLiteral("PDF") : request.operation);
    return names;
}

} // namespace

class TestConnections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void everyCallOnceThroughAServerThatCloses_data();
    void everyCallOnceThroughAServerThatCloses();
    void keptConnectionNotTakenWhereNotAllowed_data();
    void keptConnectionNotTakenWhereNotAllowed();
    void connectionOpenedAheadCarriesTheNextCall_data();
    void connectionOpenedAheadCarriesTheNextCall();
    void callsReachTheServiceOnceThroughIdleCloses_data();
    void callsReachTheServiceOnceThroughIdleCloses();
    void certificateProblemReachesTheCallThatJoinsAHandshakeOpenedAhead_data();
    void certificateProblemReachesTheCallThatJoinsAHandshakeOpenedAhead();

private:
    SubstituteService service;
};

void TestConnections::initTestCase()
{
    QVERIFY2(service.start(), qPrintable(service.errorString()));
}

void TestConnections::init()
{
    QVERIFY2(service.reset(), qPrintable(service.errorString()));
    QVERIFY(service.addSession(QStringLiteral("S1"), QStringLiteral("K1")));
    closeWaitingConnections(); // nothing kept from the previous test's servers
}

void TestConnections::everyCallOnceThroughAServerThatCloses_data()
{
    QTest::addColumn<int>("lingerMs");
    QTest::addColumn<LingeringCloseFront::Announce>("announce");
    QTest::addColumn<bool>("keptConnectionsTaken");
    // Nothing announced: no connection is ever used twice, though the server would let it.
    QTest::newRow("closes_300ms_after_each_answer_unannounced")
        << 300 << LingeringCloseFront::Announce::Nothing << false;
    // Announced and broken: a repeatable call sent down a kept connection is lost there and sent
    // again on a new one; InitCde and EditCde, never sent twice, must never go down one. (The cut
    // comes a fifth of a second after each answer: soon enough for the next call to meet it,
    // late enough that a loaded machine, under Wine too, has read the answer before it.)
    QTest::newRow("announces_keep_alive_and_cuts_200ms_after_each_answer")
        << 200 << LingeringCloseFront::Announce::KeepAlive << true;
}

// The whole run's calls back to back, twice, as fast as the module makes them: opening
// (Auth, InitCde, GoToIdweb), a reopening (Auth, EditCde, GoToIdweb) and the retrieval (Auth,
// GetPrintUrl, the PDF, GetDevisDetail) with the connections the session opens ahead of them.
void TestConnections::everyCallOnceThroughAServerThatCloses()
{
    QFETCH(int, lingerMs);
    QFETCH(LingeringCloseFront::Announce, announce);
    QFETCH(bool, keptConnectionsTaken);
    LingeringCloseFront front(lingerMs, announce);
    QVERIFY(front.listen(service.port()));
    HttpTimeouts timeouts;
    timeouts.inactivity = std::chrono::milliseconds(10'000);
    const auto rio =
        GetWSQuonNetPortType(false, front.url(QStringLiteral("/api/index.php")).toString(), nullptr,
                             QStringLiteral("https://127.0.0.1:9"), timeouts);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QStringList expected;
    try {
        for (int round = 0; round < 2; ++round) {
            QString session;
            QString authkey;
            rio->Auth(code, pass, QStringLiteral("3"), session, authkey);
            QString cle = rio->InitCde(session, authkey, code, artisan, {}, {}, {});
            rio->GoToIdweb(session, authkey, code, QStringLiteral("UNIQ"));
            rio->Auth(code, pass, QString(), session, authkey);
            rio->EditCde(session, authkey, code, cle, artisan);
            rio->GoToIdweb(session, authkey, code, QStringLiteral("UNIQ"));
            rio->openConnectionAhead(); // the fitter is back at the window
            rio->Auth(code, pass, QString(), session, authkey);
            const QString pdf = rio->GetPrintUrl(session, authkey, code, cle, artisan);
            preOpenConnection(pdf); // the PDF question
            rio->openConnectionAhead();
            const QString saved = downloadPdf(
                pdf, folder.path(), [] { return QStringLiteral("devis.pdf"); }, timeouts);
            QVERIFY(QFile::exists(saved));
            rio->openConnectionAhead(); // the message that tells where the PDF went
            rio->GetDevisDetail(session, authkey, code, cle, artisan);
            expected << "Auth"
                     << "InitCde"
                     << "GoToIdweb"
                     << "Auth"
                     << "EditCde"
                     << "GoToIdweb"
                     << "Auth"
                     << "GetPrintUrl"
                     << "PDF"
                     << "GetDevisDetail";
        }
    } catch (const std::exception &error) {
        QFAIL(qPrintable(QStringLiteral("after %1: %2")
                             .arg(received(service).join(u", "), QString::fromUtf8(error.what()))));
    }
    QCOMPARE(received(service).join(u' '), expected.join(u' '));
    QCOMPARE(front.connectionsReused() > 0, keptConnectionsTaken);
    for (const QByteArray &request : front.furtherRequests()) {
        QVERIFY2(!request.contains("InitCde") && !request.contains("EditCde"), request.constData());
    }
}

void TestConnections::keptConnectionNotTakenWhereNotAllowed_data()
{
    QTest::addColumn<QByteArray>("answerHeaders");
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<bool>("repeatable");
    QTest::addColumn<int>("connections");
    QTest::newRow("nothing_announced_not_taken") << QByteArray() << 0 << true << 2;
    QTest::newRow("keep_alive_without_timeout_not_taken")
        << QByteArray("Connection: keep-alive\r\n") << 0 << true << 2;
    QTest::newRow("idle_past_half_the_announced_time_not_taken")
        << QByteArray("Keep-Alive: timeout=1\r\n") << 700 << true << 2;
    QTest::newRow("idle_past_a_second_not_taken")
        << QByteArray("Keep-Alive: timeout=10\r\n") << 1200 << true << 2;
    QTest::newRow("call_that_creates_never_takes_one")
        << QByteArray("Keep-Alive: timeout=5\r\n") << 0 << false << 2;
}

// Two requests to a server that keeps every connection as long as the client wants: the second
// never goes down the first one's connection unless the answer announced it, the request is
// repeatable and the connection has been idle less than min(1 s, T/2). (That it does go down it
// otherwise is shown above, where a cut kept connection makes the call go twice on the line; Qt
// itself now and then opens a new connection in its place, which costs time, not safety.)
void TestConnections::keptConnectionNotTakenWhereNotAllowed()
{
    QFETCH(QByteArray, answerHeaders);
    QFETCH(int, idleMs);
    QFETCH(bool, repeatable);
    QFETCH(int, connections);
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.scriptAll(ScriptedAnswer::respond(200, answerHeaders, "ok"));
    HttpCall call;
    call.request = QNetworkRequest(server.url(QStringLiteral("/api/index.php")));
    call.verb = "POST";
    call.body = "<x/>";
    call.repeatable = repeatable;

    QCOMPARE(runBlocking(call).httpStatus, 200);
    if (idleMs > 0)
        QTest::qWait(idleMs); // the idleness itself is the case
    QCOMPARE(runBlocking(call).httpStatus, 200);

    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.connections(), connections);
}

void TestConnections::connectionOpenedAheadCarriesTheNextCall_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("http") << false;
    // The connection opened ahead must offer what the request asks for (HTTP/1.1), or Qt opens
    // another one for it.
    QTest::newRow("https") << true;
}

// The fitter's pause before a call: the connection the proxy opens ahead is the one the call
// goes down, with nothing else opened.
void TestConnections::connectionOpenedAheadCarriesTheNextCall()
{
    QFETCH(bool, tls);
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.scriptAll(
        ScriptedAnswer::respond(200, "Content-Type: text/xml\r\n", "not a SOAP answer"));
    TlsFront front;
    QUrl address = server.url(QStringLiteral("/api/index.php"));
    if (tls) {
        QVERIFY2(front.start(server.port()), qPrintable(front.errorString()));
        QVERIFY(trustCertificateAuthority(front.caCertificatePath()));
        address = front.origin().resolved(QUrl(QStringLiteral("/api/index.php")));
    }
    const auto rio = GetWSQuonNetPortType(false, address.toString(), nullptr,
                                          QStringLiteral("https://127.0.0.1:9"));

    rio->openConnectionAhead();
    QTRY_COMPARE(server.connections(), 1); // opened (and, over TLS, the handshake done) now
    QTest::qWait(300); // and handed over to the manager: the fitter is not quicker than that
    // A call that opens no connection for a call after it.
    QVERIFY_THROWS_EXCEPTION(SoapTransportError,
                             rio->GetDevisDetail(QStringLiteral("S1"), QStringLiteral("K1"), code,
                                                 QStringLiteral("D1"), artisan));

    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.connections(), 1);
}

enum class IdleScript { PressAfterTheLimit, SlowFirstAuthOfTheOpening, Answer408 };
Q_DECLARE_METATYPE(IdleScript)

void TestConnections::callsReachTheServiceOnceThroughIdleCloses_data()
{
    QTest::addColumn<IdleScript>("script");
    QTest::addColumn<bool>("answer408");
    // The fitter comes back to the window (its connection opened ahead) and presses 2 s later:
    // the press's Auth meets the server's idle close, and goes again on a new connection.
    QTest::newRow("press_after_the_idle_limit_closed_its_connection")
        << IdleScript::PressAfterTheLimit << false;
    QTest::newRow("press_after_the_idle_limit_answered_408")
        << IdleScript::PressAfterTheLimit << true;
    // The opening's Auth takes 2 s: InitCde, never sent twice, must not take the connection
    // opened meanwhile (now idle past the limit); GoToIdweb may, and goes again when it is lost.
    QTest::newRow("opening_whose_first_auth_is_slow")
        << IdleScript::SlowFirstAuthOfTheOpening << false;
    // A 408 on a connection that did not wait is the server's answer to this request: not sent
    // again, told to the fitter.
    QTest::newRow("408_on_a_new_connection_is_an_answer") << IdleScript::Answer408 << true;
}

// A server (or its front end) that closes connections idle 1.5 s, its close crossing a request
// that arrives later on the line (made certain here: such a request is never read).
void TestConnections::callsReachTheServiceOnceThroughIdleCloses()
{
    QFETCH(IdleScript, script);
    QFETCH(bool, answer408);
    LingeringCloseFront front(300, LingeringCloseFront::Announce::Nothing);
    QVERIFY(front.listen(service.port()));
    front.refuseRequestsAfterIdle(script == IdleScript::Answer408 ? 0 : 1500, answer408);
    const auto rio =
        GetWSQuonNetPortType(false, front.url(QStringLiteral("/api/index.php")).toString(), nullptr,
                             QStringLiteral("https://127.0.0.1:9"));
    QString session;
    QString authkey;
    QStringList expected;
    try {
        switch (script) {
        case IdleScript::PressAfterTheLimit:
            rio->openConnectionAhead();
            QTest::qWait(2000);
            rio->Auth(code, pass, QString(), session, authkey);
            expected << "Auth";
            break;
        case IdleScript::SlowFirstAuthOfTheOpening: {
            QVERIFY(service.delayNext(QStringLiteral("Auth"), 2000));
            rio->Auth(code, pass, QStringLiteral("3"), session, authkey);
            rio->InitCde(session, authkey, code, artisan, {}, {}, {});
            QTest::qWait(1600); // the connection InitCde opened for GoToIdweb goes idle too
            rio->GoToIdweb(session, authkey, code, QStringLiteral("UNIQ"));
            expected << "Auth"
                     << "InitCde"
                     << "GoToIdweb";
            break;
        }
        case IdleScript::Answer408:
            QVERIFY_THROWS_EXCEPTION(SoapTransportError,
                                     rio->Auth(code, pass, QString(), session, authkey));
            QCOMPARE(front.requestsRefused(), 1);
            break;
        }
    } catch (const std::exception &error) {
        QFAIL(qPrintable(QStringLiteral("after %1: %2")
                             .arg(received(service).join(u", "), QString::fromUtf8(error.what()))));
    }
    QCOMPARE(received(service), expected);
    if (script != IdleScript::Answer408)
        QVERIFY(front.requestsRefused() >= 1); // the crossing did happen
}

void TestConnections::certificateProblemReachesTheCallThatJoinsAHandshakeOpenedAhead_data()
{
    QTest::addColumn<TlsFront::Kind>("kind");
    QTest::addColumn<bool>("authorityTrusted");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("pauseMs");
    // A shop behind a TLS-inspecting proxy must read the real cause, not "no protocol in common".
    // The call comes while the handshake is under way, or once it has failed.
    for (const int pauseMs : {0, 500}) {
        QTest::addRow("untrusted_authority_after_%dms", pauseMs)
            << TlsFront::Kind::Valid << false << QStringLiteral("émis par une autorité inconnue")
            << pauseMs;
        QTest::addRow("certificate_for_another_name_after_%dms", pauseMs)
            << TlsFront::Kind::OtherHost << true
            << QStringLiteral("établi pour un autre nom d'hôte") << pauseMs;
    }
}

// The handshake of a connection opened ahead fails on the certificate; the call that takes that
// connection is told why.
void TestConnections::certificateProblemReachesTheCallThatJoinsAHandshakeOpenedAhead()
{
    QFETCH(TlsFront::Kind, kind);
    QFETCH(bool, authorityTrusted);
    QFETCH(QString, reason);
    QFETCH(int, pauseMs);
    TlsFront front;
    QVERIFY2(front.start(service.port(), kind), qPrintable(front.errorString()));
    if (authorityTrusted)
        QVERIFY(trustCertificateAuthority(front.caCertificatePath()));
    const QUrl address = front.origin().resolved(QUrl(QStringLiteral("/api/index.php")));
    const auto rio = GetWSQuonNetPortType(false, address.toString(), nullptr,
                                          QStringLiteral("https://127.0.0.1:9"));
    rio->openConnectionAhead();
    QTest::qWait(pauseMs);
    QString session;
    QString authkey;
    try {
        rio->Auth(code, pass, QString(), session, authkey);
        QFAIL("the call went through");
    } catch (const SoapTransportError &error) {
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestConnections)
#include "tst_connections.moc"
