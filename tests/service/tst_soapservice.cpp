// The SOAP client against the real substitute service (PHP SoapServer) on 127.0.0.1: every
// operation, what crossed the wire, each kind of failure, other stacks' answers, HTTPS.
#include "GetWSQuonNetPortType.h"
#include "HttpRio.h"
#include "LocalHttp.h"
#include "PdfDownload.h"
#include "ScriptedHttpServer.h"
#include "SoapErrors.h"
#include "SubstituteService.h"
#include "TlsFront.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace std::chrono_literals;

// Runs the SOAP client proxy end to end against a local substitute service that records every
// request it receives and can be armed to misbehave on its next call. Each test gets a proxy from
// the factory GetWSQuonNetPortType, calls operations, then checks both the values handed back and
// what the service recorded: operation, SOAPAction, content type and body. Failure rows first arm
// a fault, a delay, a TLS front or an unused port, then check whether a SoapFault or a
// SoapTransportError comes out and what its message says. The service starts once in initTestCase
// and is reset in init, so recorded requests and armed failures never carry over from one test to
// the next. The metatype declaration lets data rows carry a whole call as a std::function.
Q_DECLARE_METATYPE(std::function<void(WSQuonNetPortType &)>)

namespace {

// Credentials used by every Auth call that expects a session back; the session and key checks
// below depend on the substitute accepting them.
const QString code = QStringLiteral("CCOBRELLE");
const QString pass = QStringLiteral("5d1e9b07c4a2f3e86b0d7c9a1e4f2b63");
const QString version = QStringLiteral("V1.150118");
// The origin the factory makes its default addresses from; nothing listens there: every test
// that calls the service names the substitute's address.
const QString factoryOrigin = QStringLiteral("https://127.0.0.1:9");

// Builds one quote line whose detail holds accents, guillemets, an ampersand and a newline, so a
// round trip exercises XML escaping and the conversion between encodings as well as the plain
// text.
ligne makeLine(const QByteArray &libelle, const QByteArray &prix, const QByteArray &quantite)
{
    const QByteArray detail = "Détail « " + libelle + " » & co\nligne 2";
    // Values follow the aggregate order of ligne; only the label, price and quantity vary between
    // lines, and an empty price or quantity is passed through as given.
    return ligne{libelle, detail, "Séjour", "iVBORw0KGgo=", prix, quantite, "0,30", "n/a"};
}

} // namespace

#ifdef Q_OS_WIN

// One value of the user's registry for the lifetime of the object; what was there (or nothing)
// is put back after.
class RegistryValue
{
public:
    // Opens or creates the key under HKEY_CURRENT_USER, first queries with a null buffer to learn
    // only whether the value exists and how many bytes it holds, reads those bytes, and only then
    // writes the new value.
    RegistryValue(const wchar_t *key, const wchar_t *name, DWORD type, const QByteArray &data)
        : name(name)
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        nullptr, &handle, nullptr);
        DWORD size = 0;
        // A query with a null data pointer and a size of 0 reports the stored size and type
        // without reading the bytes.
        existed =
            RegQueryValueExW(handle, name, nullptr, &savedType, nullptr, &size) == ERROR_SUCCESS;
        if (existed) {
            // The buffer is sized from the first query so that the second query can fill it
            // completely.
            saved.resize(size);
            RegQueryValueExW(handle, name, nullptr, &savedType,
                             reinterpret_cast<BYTE *>(saved.data()), &size);
        }
        // The bytes go in exactly as given; for REG_SZ the caller must include the terminating
        // null in the data.
        RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE *>(data.constData()),
                       DWORD(data.size()));
    }
    // Puts back the saved type and bytes, or deletes the value if there was none before, so the
    // user's registry ends up as it was found.
    ~RegistryValue()
    {
        if (existed)
            RegSetValueExW(handle, name, 0, savedType,
                           reinterpret_cast<const BYTE *>(saved.constData()), DWORD(saved.size()));
        else
            RegDeleteValueW(handle, name);
        RegCloseKey(handle);
    }
    // A copy would restore the value a second time and close the same handle twice.
    RegistryValue(const RegistryValue &) = delete;
    RegistryValue &operator=(const RegistryValue &) = delete;

private:
    // Only the pointer is kept; every caller in this file passes a string literal, which outlives
    // the object.
    const wchar_t *name;
    HKEY handle = nullptr;
    bool existed = false;
    DWORD savedType = 0;
    QByteArray saved;
};

// A proxy for every address, set as Internet Options sets it for the user: the connection
// settings WinHTTP reads (and Qt through it), and the older values kept beside them.
class SystemProxySetting
{
public:
    explicit SystemProxySetting(const QByteArray &hostAndPort)
        : connection(connectionsKey, L"DefaultConnectionSettings", REG_BINARY,
                     connectionSettings(hostAndPort)),
          enable(settingsKey, L"ProxyEnable", REG_DWORD, dword(1)),
          server(
              settingsKey, L"ProxyServer", REG_SZ,
              QByteArray(reinterpret_cast<const char *>(QString::fromLatin1(hostAndPort).utf16()),
                         (hostAndPort.size() + 1) * 2))
    {}

private:
    static constexpr const wchar_t *settingsKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    static constexpr const wchar_t *connectionsKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

    // The four bytes of the value in memory order, as the registry stores a DWORD on this
    // platform.
    static QByteArray dword(quint32 value)
    {
        return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
    }
    // Version, change counter, flags (direct connections allowed, a proxy named), then the
    // proxy, the addresses that bypass it and the configuration script, each with its length.
    static QByteArray connectionSettings(const QByteArray &hostAndPort)
    {
        const quint32 direct = 0x1, namedProxy = 0x2;
        return dword(0x46) + dword(1) + dword(direct | namedProxy) +
               dword(quint32(hostAndPort.size())) + hostAndPort + dword(0) + dword(0) +
               QByteArray(32, '\0');
    }

    // Members are constructed in this order and destroyed in the reverse order, so each value is
    // restored in the opposite order from the one in which it was written.
    RegistryValue connection;
    RegistryValue enable;
    RegistryValue server;
};

#else

// A proxy for every address, set as Linux desktops hand it to programs: in the environment.
class SystemProxySetting
{
public:
    // Saves all three variables before touching any of them, points both proxy variables at the
    // scripted server over plain http, and removes no_proxy so that no host is exempted from the
    // proxy.
    explicit SystemProxySetting(const QByteArray &hostAndPort)
    {
        const QByteArray address = "http://" + hostAndPort;
        for (int i = 0; i < 3; ++i)
            saved[i] = qgetenv(names[i]);
        qputenv("http_proxy", address);
        qputenv("https_proxy", address);
        qunsetenv("no_proxy");
    }
    ~SystemProxySetting()
    {
        for (int i = 0; i < 3; ++i) {
            // qgetenv gives a null array for a variable that was unset, so unset variables are
            // removed again, while a variable that was set but empty is restored as empty.
            if (saved[i].isNull())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved[i]);
        }
    }
    SystemProxySetting(const SystemProxySetting &) = delete;
    SystemProxySetting &operator=(const SystemProxySetting &) = delete;

private:
    // Indexed in step with saved: entry i holds the value of names[i] as it was before the test.
    static constexpr const char *names[3] = {"http_proxy", "https_proxy", "no_proxy"};
    QByteArray saved[3];
};

#endif

// QtTest runs the slots in the order they are declared here, each _data slot supplying the rows
// for the slot that follows it. All tests share one substitute service.
class TestSoapService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void authFillsSessionAndKey();
    void quoteRoundTripKeepsAccents_data();
    void quoteRoundTripKeepsAccents();
    void editCdeReadsBackTheKey_data();
    void editCdeReadsBackTheKey();
    void operationsTheModuleDoesNotCall();
    void everyOperationSendsItsActionAndEncoding_data();
    void everyOperationSendsItsActionAndEncoding();

    // First of the TLS tests: under Wine a valid chain is refused now and then after the
    // refusals of failuresAreToldApart (Wine's TLS state between connections to 127.0.0.1;
    // never seen on its own nor on Linux).
    void callsOverHttpsWithTheTestAuthority();
    void failuresAreToldApart_data();
    void failuresAreToldApart();
    void postIsNeverSentTwice_data();
    void postIsNeverSentTwice();
    void systemProxyCarriesTheCalls();

    void factorySetsUpTheProxy_data();
    void factorySetsUpTheProxy();
    void factoryKeepsOwnership();
    void wsdlModePostsToTheAddressItNames();
    void wsdlWithoutThePortFailsTheCall_data();
    void wsdlWithoutThePortFailsTheCall();


private:
    // URL-mode proxy aimed at the substitute; no object is supplied, so every call gets a new
    // proxy owned by the returned pointer. factoryOrigin only matters when the address is empty.
    std::shared_ptr<WSQuonNetPortType> proxy() const
    {
        return GetWSQuonNetPortType(false, service.serviceUrl().toString(), nullptr, factoryOrigin);
    }
    // Logs in and opens a quote; returns its key.
    QString openQuote(WSQuonNetPortType &client, QString &session, QString &authkey,
                      const devis &lines = {});

    // Started once for the whole run; its list of recorded requests only covers what has happened
    // since the last reset in init.
    SubstituteService service;
};

// If the service cannot start, initTestCase fails and QtTest runs none of the tests.
void TestSoapService::initTestCase()
{
    QVERIFY2(service.start(), qPrintable(service.errorString()));
}

// The pattern matches every message, so any Qt warning raised during the test fails it; the
// pattern is set again for each test.
void TestSoapService::init()
{
    // A warning from Qt means the client misused a reply or a socket: a fault of ours.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // Clearing the recorded requests here is what lets tests count requests and read last() as
    // their own.
    QVERIFY2(service.reset(), qPrintable(service.errorString()));
}

// Auth fills session and authkey through the references, and InitCde then uses them. Lines are
// seeded only when some are given, so the default leaves the quote exactly as the service created
// it.
QString TestSoapService::openQuote(WSQuonNetPortType &client, QString &session, QString &authkey,
                                   const devis &lines)
{
    client.Auth(code, pass, version, session, authkey);
    const QString cle = client.InitCde(session, authkey, QStringLiteral("U1"),
                                       QStringLiteral("ART#gw"), {}, {}, {});
    if (!lines.isEmpty())
        service.seedQuote(lines, cle);
    return cle;
}

// The prefixes and lengths checked below are those of the values the substitute hands out; the
// InitCde that follows shows the service accepts them back.
void TestSoapService::authFillsSessionAndKey()
{
    const auto client = proxy();
    QString session, authkey;
    client->Auth(code, pass, version, session, authkey);
    QVERIFY(session.startsWith(u'S') && session.size() > 8);
    QVERIFY(authkey.startsWith(u'K') && authkey.size() > 8);

    // The values read back are ones the service accepts for the next call.
    QVERIFY(
        !client->InitCde(session, authkey, QStringLiteral("U1"), QStringLiteral("A"), {}, {}, {})
             .isEmpty());
}

// The empty row checks that zero lines come back as an empty list; the last line of the other row
// has an empty price and an empty quantity.
void TestSoapService::quoteRoundTripKeepsAccents_data()
{
    QTest::addColumn<devis>("lines");
    QTest::newRow("empty_quote") << devis{};
    QTest::newRow("three_lines") << devis{
        makeLine("Façade chêne & noyer", "120.50", "2"),
        makeLine("Poignée « inox » 20 € — ½", "sur devis", "deux"),
        makeLine("Plan <stratifié>", {}, {})};
}

// Checks both directions: the request body is encoded by the client in ISO-8859-1, and the reply,
// which the service sends in UTF-8, is decoded back to the same lines.
void TestSoapService::quoteRoundTripKeepsAccents()
{
    QFETCH(devis, lines);
    const auto client = proxy();
    QString session, authkey;
    // Accents and a character outside ISO-8859-1 travel to the service in the request...
    const QString artisan = QStringLiteral("Menuiserie Hélène & Fils 20 €#https://gw/");
    client->Auth(code, pass, version, session, authkey);
    const QString cle =
        client->InitCde(session, authkey, QStringLiteral("U1"), artisan, {}, {}, {});
    QVERIFY(!cle.isEmpty());
    // After the reset the recorded requests are Auth then InitCde, so last() is the request that
    // carried the artisan string.
    const QByteArray sent = service.requests().last().body;
    // é and è travel as single ISO-8859-1 bytes, & as &amp;, and € (which ISO-8859-1 lacks) as the
    // numeric reference &#8364;.
    QVERIFY2(sent.contains("Menuiserie H\xE9l\xE8ne &amp; Fils 20 &#8364;#https://gw/"),
             sent.constData());

    // ...and come back from it in the response (the service answers in UTF-8).
    QVERIFY(!service.seedQuote(lines, cle).isEmpty());
    const devis received =
        client->GetDevisDetail(session, authkey, QStringLiteral("U1"), cle, QStringLiteral("A"));
    // devis equality compares every field of every line in order, empty fields included.
    QCOMPARE(received, lines);
}

void TestSoapService::editCdeReadsBackTheKey_data()
{
    QTest::addColumn<bool>("serviceGivesNewKey");
    QTest::newRow("same_key") << false;
    QTest::newRow("new_key_replaces_callers") << true;
}

// EditCde takes the key by reference. When armed, the service hands back a different key and the
// client writes it over the caller's; the GetDevisDetail that follows, using the resulting key,
// must find the single seeded line.
void TestSoapService::editCdeReadsBackTheKey()
{
    QFETCH(bool, serviceGivesNewKey);
    const auto client = proxy();
    QString session, authkey;
    const QString cle = openQuote(*client, session, authkey, {makeLine("Étagère", "1", "1")});
    if (serviceGivesNewKey)
        QVERIFY(service.giveNewKeyOnNextEditCde());
    QString key = cle;
    client->EditCde(session, authkey, QStringLiteral("U1"), key, QStringLiteral("A"));
    QCOMPARE(key != cle, serviceGivesNewKey);
    QCOMPARE(client->GetDevisDetail(session, authkey, QStringLiteral("U1"), key, {}).size(), 1);
}

// Covers the operations outside the main flow: a dd/mm/yyyy delivery date, validation, a copy
// under a new key holding the same lines, and a deletion after which the old key makes the service
// fault.
void TestSoapService::operationsTheModuleDoesNotCall()
{
    const auto client = proxy();
    QString session, authkey;
    const devis lines{makeLine("Tiroir", "10", "3")};
    const QString cle = openQuote(*client, session, authkey, lines);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}$"))
                .match(client->GetLivraisonDate(session, authkey, QStringLiteral("U1"), cle, {}))
                .hasMatch());
    QCOMPARE(client->ValidateDevis(session, authkey, QStringLiteral("U1"), cle,
                                   QStringLiteral("01/03/2025"), {}),
             QStringLiteral("OK"));
    const QString copy = client->CopyDevis(session, authkey, QStringLiteral("U1"), cle, {});
    QVERIFY(copy != cle);
    QCOMPARE(client->GetDevisDetail(session, authkey, QStringLiteral("U1"), copy, {}), lines);
    QCOMPARE(client->DeleteDevis(session, authkey, QStringLiteral("U1"), cle, {}),
             QStringLiteral("OK"));
    // The deleted quote is unknown to the service, which answers with a SOAP fault rather than an
    // empty list.
    QVERIFY_THROWS_EXCEPTION(
        SoapFault, client->GetDevisDetail(session, authkey, QStringLiteral("U1"), cle, {}));
}

// Each row captures the fixed strings by value, so the stored std::function stays valid after this
// slot returns. The arguments carry no meaning because the service refuses them.
void TestSoapService::everyOperationSendsItsActionAndEncoding_data()
{
    using Call = std::function<void(WSQuonNetPortType &)>;
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Call>("call");
    const QString s = QStringLiteral("S"), k = QStringLiteral("K"), c = QStringLiteral("C");
    const QString d = QStringLiteral("DV1"), a = QStringLiteral("A");
    QTest::newRow("Auth") << QStringLiteral("Auth") << Call([=](WSQuonNetPortType &p) {
        QString session, authkey;
        p.Auth(c, c, c, session, authkey);
    });
    QTest::newRow("InitCde") << QStringLiteral("InitCde") << Call([=](WSQuonNetPortType &p) {
        p.InitCde(s, k, c, a, {}, {}, {});
    });
    QTest::newRow("EditCde") << QStringLiteral("EditCde") << Call([=](WSQuonNetPortType &p) {
        QString key = d;
        p.EditCde(s, k, c, key, a);
    });
    QTest::newRow("GetLivraisonDate")
        << QStringLiteral("GetLivraisonDate")
        << Call([=](WSQuonNetPortType &p) { p.GetLivraisonDate(s, k, c, d, a); });
    QTest::newRow("ValidateDevis")
        << QStringLiteral("ValidateDevis")
        << Call([=](WSQuonNetPortType &p) { p.ValidateDevis(s, k, c, d, d, a); });
    QTest::newRow("GetDevisDetail")
        << QStringLiteral("GetDevisDetail")
        << Call([=](WSQuonNetPortType &p) { p.GetDevisDetail(s, k, c, d, a); });
    QTest::newRow("DeleteDevis") << QStringLiteral("DeleteDevis")
                                 << Call([=](WSQuonNetPortType &p) {
                                        p.DeleteDevis(s, k, c, d, a);
                                    });
    QTest::newRow("CopyDevis") << QStringLiteral("CopyDevis")
                               << Call([=](WSQuonNetPortType &p) { p.CopyDevis(s, k, c, d, a); });
    QTest::newRow("GoToIdweb") << QStringLiteral("GoToIdweb")
                               << Call([=](WSQuonNetPortType &p) { p.GoToIdweb(s, k, c, d); });
    QTest::newRow("GetPrintUrl") << QStringLiteral("GetPrintUrl")
                                 << Call([=](WSQuonNetPortType &p) {
                                        p.GetPrintUrl(s, k, c, d, a);
                                    });
}

// Reads back only the envelope of each request, not whether the call succeeded.
void TestSoapService::everyOperationSendsItsActionAndEncoding()
{
    using Call = std::function<void(WSQuonNetPortType &)>;
    QFETCH(QString, operation);
    QFETCH(Call, call);
    // The session is unknown to the service: every call but Auth answers a fault, which is
    // enough to see what was sent.
    try {
        // The temporary proxy lives until the end of the statement. Only SoapFault is caught, so a
        // transport error escapes and fails the row.
        call(*proxy());
    } catch (const SoapFault &) {
    }
    const QList<RecordedRequest> received = service.requests();
    // Exactly one request means that URL mode fetches no WSDL and the call is sent only once.
    QCOMPARE(received.size(), 1);
    QCOMPARE(received[0].operation, operation);
    // The action is quoted and joins the namespace and operation with '#', for example
    // "urn:WSQuonnet#Auth" in quotes.
    QCOMPARE(received[0].soapAction, QStringLiteral("\"urn:WSQuonnet#%1\"").arg(operation));
    QCOMPARE(received[0].contentType, QStringLiteral("text/xml; charset=ISO-8859-1"));
    QVERIFY(received[0].body.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
}

// Failures of a call, each with the kind the caller must see and its message.
enum class Failure {
    FaultWithEntity,
    Http500Html,
    ConnectionRefused,
    TruncatedBody,
    UntrustedCertificate,
    Tls, // the TLS front of the row's kind, its authority trusted
    Stalled,
    Dribbling,
    HugeBody,
    GzipBomb,
};

// For TLS rows the message holds %1, which the test replaces with the port of the TLS front once
// that front is started.
void TestSoapService::failuresAreToldApart_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<TlsFront::Kind>("tlsKind");
    QTest::addColumn<bool>("isFault");
    QTest::addColumn<QString>("message"); // exact for a fault, a part of it otherwise
    // Builds a TLS row: the fixed prefix naming host and port, followed by the reason particular
    // to that certificate or protocol setup.
    const auto tls = [](const char *name, TlsFront::Kind kind, const char *reason) {
        QTest::newRow(name) << Failure::Tls << kind << false
                            << QStringLiteral("Échec de la connexion sécurisée (TLS) avec l'hôte "
                                              "127.0.0.1:%1 : ") +
                                   QString::fromUtf8(reason);
    };
    const TlsFront::Kind valid = TlsFront::Kind::Valid;
    // The caller must see the fault text exactly as the service was told to send it: entity-like
    // sequences, an ampersand and angle brackets all come through unchanged.
    QTest::newRow("fault_text_with_entity_unchanged")
        << Failure::FaultWithEntity << valid << true
        << QStringLiteral("Quantit&eacute; refus&eacute;e & devis <DV1> clos");
    QTest::newRow("http_500_with_html") << Failure::Http500Html << valid << false
                                        << QStringLiteral("Erreur HTTP 500 Internal Server Error");
    QTest::newRow("connection_refused")
        << Failure::ConnectionRefused << valid << false
        << QStringLiteral("Connexion refusée par l'hôte 127.0.0.1:");
    QTest::newRow("truncated_body")
        << Failure::TruncatedBody << valid << false << QStringLiteral("avant la fin de la réponse");
    // The message is written out in full with %1 because this row does not go through the tls
    // helper.
    QTest::newRow("untrusted_certificate")
        << Failure::UntrustedCertificate << valid << false
        << QStringLiteral("Échec de la connexion sécurisée (TLS) avec l'hôte 127.0.0.1:%1 : le "
                          "certificat du serveur est émis par une autorité inconnue");
    tls("expired_certificate", TlsFront::Kind::Expired, "le certificat du serveur a expiré");
    tls("certificate_not_yet_valid", TlsFront::Kind::NotYetValid,
        "le certificat du serveur n'est pas encore valide");
    tls("certificate_for_another_host", TlsFront::Kind::OtherHost,
        "le certificat du serveur est établi pour un autre nom d'hôte");
#ifdef Q_OS_WIN
    // Schannel names the unknown root as well as the self-signature.
    tls("self_signed_certificate", TlsFront::Kind::SelfSigned,
        "le certificat du serveur est émis par une autorité inconnue ; le certificat du serveur "
        "est auto-signé");
#else
    tls("self_signed_certificate", TlsFront::Kind::SelfSigned,
        "le certificat du serveur est auto-signé");
#endif
    // A server limited to TLS 1.0 and 1.1 has no protocol version in common with the client, and
    // the reason says so.
    tls("server_offers_only_tls_1_0_and_1_1", TlsFront::Kind::OldProtocolsOnly,
        "aucune version du protocole ni méthode de chiffrement sûre en commun avec le serveur");
    QTest::newRow("no_byte_within_time_out")
        << Failure::Stalled << valid << false
        << QStringLiteral("Aucune réponse de l'hôte 127.0.0.1:");
    QTest::newRow("answer_dribbling_past_the_call_deadline")
        << Failure::Dribbling << valid << false
        << QStringLiteral("toujours incomplète au bout de 1 s : échange abandonné");
    QTest::newRow("body_beyond_size_limit")
        << Failure::HugeBody << valid << false << QStringLiteral("trop volumineuse");
    QTest::newRow("gzip_bomb") << Failure::GzipBomb << valid << false
                               << QStringLiteral("n'a pas pu être décompressée");
}

// Arms one failure on the service, a TLS front or the address, builds a URL-mode client with the
// timeouts of the row, calls Auth, and checks which exception kind comes out and its message.
void TestSoapService::failuresAreToldApart()
{
    QFETCH(Failure, failure);
    QFETCH(TlsFront::Kind, tlsKind);
    QFETCH(bool, isFault);
    QFETCH(QString, message);

    QString address = service.serviceUrl().toString();
    // Default timeouts unless the row changes them; only the Stalled and Dribbling rows do.
    HttpTimeouts timeouts;
    TlsFront front;
    switch (failure) {
    case Failure::FaultWithEntity:
        QVERIFY(service.failNextWithFault(QStringLiteral("Auth"), message));
        break;
    case Failure::Http500Html:
        QVERIFY(service.failNextWithHttp500(QStringLiteral("Auth")));
        break;
    case Failure::ConnectionRefused:
        // freeLocalPort yields a port with nothing listening on it, so the connection is refused.
        address = QStringLiteral("http://127.0.0.1:%1/api/index.php").arg(freeLocalPort());
        message += address.section(u':', 2, 2).section(u'/', 0, 0);
        break;
    case Failure::TruncatedBody:
        QVERIFY(service.truncateNext(QStringLiteral("Auth")));
        break;
    case Failure::UntrustedCertificate:
    case Failure::Tls:
        // The front is started against the service's port with the certificate kind of the row;
        // for the UntrustedCertificate row that kind is Valid.
        QVERIFY2(front.start(service.port(), tlsKind), qPrintable(front.errorString()));
        // The untrusted row's authority is never added to the trust store.
        if (failure == Failure::Tls)
            QVERIFY(trustCertificateAuthority(front.caCertificatePath()));
        // The client is aimed at the front's https origin rather than straight at the service.
        address = front.origin().toString() + QStringLiteral("/api/index.php");
        message = message.arg(front.port());
        break;
    case Failure::Stalled:
        // The service holds back the Auth answer (2000) while the client allows only 400 ms
        // without a byte, so the inactivity time-out ends the call.
        timeouts.inactivity = 400ms;
        QVERIFY(service.delayNext(QStringLiteral("Auth"), 2000));
        break;
    case Failure::Dribbling:
        // Bytes keep coming (the inactivity time-out never fires), too slowly to ever finish.
        timeouts.inactivity = 500ms;
        // Each byte arrives within the 500 ms inactivity limit, so only the 1 s limit on the whole
        // call can stop it; that limit appears in the expected message.
        timeouts.soapCall = 1s;
        QVERIFY(service.dribbleNext(QStringLiteral("Auth"), 20));
        break;
    case Failure::HugeBody:
        QVERIFY(service.answerNextHuge(QStringLiteral("Auth"), 70));
        break;
    case Failure::GzipBomb:
        QVERIFY(service.answerNextWithGzipBomb(QStringLiteral("Auth"), 1024));
        break;
    }

    // Every failure goes through a fresh URL-mode client. The reference dynamic_cast would throw
    // std::bad_cast if the factory returned anything other than an HttpRio.
    const auto client = GetWSQuonNetPortType(false, address, nullptr, factoryOrigin);
    dynamic_cast<HttpRio &>(*client).setTimeouts(timeouts);
    // Sentinel values that later show whether a failed call touched the in-out arguments.
    QString session = QStringLiteral("before"), authkey = QStringLiteral("before");
    try {
        client->Auth(code, pass, version, session, authkey);
        QFAIL("the call succeeded");
    } catch (const SoapFault &e) {
        // Landing in the wrong catch for the row fails the test and shows the message received.
        QVERIFY2(isFault, qPrintable(e.message()));
        QCOMPARE(e.message(), message);
    } catch (const SoapTransportError &e) {
        QVERIFY2(!isFault, qPrintable(e.message()));
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        // Qt's English reasons stay out of what the fitter reads (the server's own reason
        // phrase, as in "Internal Server Error", is the server's text).
        if (failure != Failure::Http500Html)
            QVERIFY2(!e.message().contains(QRegularExpression(
                         QStringLiteral("\\b(the|error|certificate|connection|failed|handshake|"
                                        "remote|server)\\b"),
                         QRegularExpression::CaseInsensitiveOption)),
                     qPrintable(e.message()));
    }
    // A failed call leaves the in-out values as the caller had them.
    QCOMPARE(session, QStringLiteral("before"));
    QCOMPARE(authkey, QStringLiteral("before"));
}

void TestSoapService::postIsNeverSentTwice_data()
{
    QTest::addColumn<bool>("throughTls");
    QTest::newRow("http") << false;
    QTest::newRow("https") << true;
}

// The server drops the connection after reading a whole request, for every path. Exactly one
// recorded POST, over plain HTTP and through TLS alike, shows the client did not resend the
// non-idempotent call.
void TestSoapService::postIsNeverSentTwice()
{
    QFETCH(bool, throughTls);
    // The server reads the whole InitCde, then closes the connection without a word: had it
    // created the quote, a second InitCde would create a second one.
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.scriptAll(ScriptedAnswer::dropAfterRequest());
    TlsFront front;
    // The base address of the scripted server; the TLS row replaces it with the front's https
    // origin.
    QString origin = server.url({}).toString();
    if (throughTls) {
        // The front is started without a certificate kind, so it uses its default one; the
        // authority is then trusted so that the handshake succeeds and the drop happens after the
        // request.
        QVERIFY2(front.start(server.port()), qPrintable(front.errorString()));
        QVERIFY(trustCertificateAuthority(front.caCertificatePath()));
        origin = front.origin().toString();
    }
    const auto client = GetWSQuonNetPortType(false, origin + QStringLiteral("/api/index.php"),
                                             nullptr, factoryOrigin);
    try {
        client->InitCde(QStringLiteral("S"), QStringLiteral("K"), code, QStringLiteral("A"), {}, {},
                        {});
        QFAIL("the call succeeded");
    } catch (const SoapTransportError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Connexion fermée par l'hôte 127.0.0.1:")) &&
                     e.message().contains(u"avant sa réponse"),
                 qPrintable(e.message()));
    }
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().method, QByteArray("POST"));
}

// The service name does not resolve to anything that answers, so a session of "S-proxy" can only
// have come through the proxy.
void TestSoapService::systemProxyCarriesTheCalls()
{
    // The system's proxy settings, the platform's way. The proxy here is a local scripted server
    // that answers in the service's place. Qt on Windows never sends loopback addresses to a
    // proxy, so the service has a name of its own, which nothing else answers.
    ScriptedHttpServer proxy;
    QVERIFY(proxy.listen());
    // Only POSTs to this path get the canned AuthResponse; the 403 below covers the other
    // requests, including the CONNECT made by the PDF download.
    proxy.script("/api/index.php",
                 ScriptedAnswer::respond(
                     200, "Content-Type: text/xml; charset=utf-8\r\n",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><e:Envelope xmlns:e=\"http://"
                     "schemas.xmlsoap.org/soap/envelope/\"><e:Body><AuthResponse><session>S-proxy"
                     "</session><authkey>K-proxy</authkey></AuthResponse></e:Body></e:Envelope>"));
    proxy.scriptAll(ScriptedAnswer::respond(403, "Connection: close\r\n", {}));
    // The setting stays in force until the end of the test, when its destructor restores the
    // previous values.
    const SystemProxySetting systemProxy("127.0.0.1:" + QByteArray::number(proxy.port()));

    const QString service = QStringLiteral("http://quonnet.example/api/index.php");
    QString session, authkey;
    GetWSQuonNetPortType(false, service, nullptr, factoryOrigin)
        ->Auth(code, pass, version, session, authkey);
    QCOMPARE(session, QStringLiteral("S-proxy"));
    QCOMPARE(proxy.requests().last().method, QByteArray("POST"));
    // A request sent to a proxy names the absolute URL as its target, so the full service address
    // is recorded.
    QCOMPARE(proxy.requests().last().target, service.toLatin1());

    // The PDF too, over https: the proxy is asked for a tunnel to the PDF's host.
    QTemporaryDir folder;
    // The proxy refuses the tunnel with 403, so the download throws; all this test checks is that
    // the download asked the proxy for a tunnel.
    QVERIFY_THROWS_EXCEPTION(
        PdfDownloadError, downloadPdf(
                              QStringLiteral("https://quonnet.example/pdf/DV1.pdf"), folder.path(),
                              [] { return QStringLiteral("x.pdf"); }, HttpTimeouts()));
    QCOMPARE(proxy.requests().last().method, QByteArray("CONNECT"));
    // No port is given in the https URL, so the tunnel names the default port 443.
    QCOMPARE(proxy.requests().last().target, QByteArray("quonnet.example:443"));
}

// An empty address makes the factory build its defaults from factoryOrigin: /api/index.php in URL
// mode, and in WSDL mode the same path with ?wsdl plus fixed service and port names. A given
// address is used unchanged in either mode, and a single space counts as given; it is not trimmed.
void TestSoapService::factorySetsUpTheProxy_data()
{
    QTest::addColumn<bool>("useWsdl");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("wsdlLocation");
    QTest::addColumn<QString>("serviceName");
    QTest::addColumn<QString>("portName");
    const QString origin = factoryOrigin;
    const QString mine = QStringLiteral("https://autre.exemple/ws");
    QTest::newRow("url_mode_default")
        << false << QString() << origin + QStringLiteral("/api/index.php") << QString() << QString()
        << QString();
    QTest::newRow("wsdl_mode_default")
        << true << QString() << QString() << origin + QStringLiteral("/api/index.php?wsdl")
        << QStringLiteral("WSQuonNet") << QStringLiteral("WSQuonNetPort");
    QTest::newRow("url_mode_given") << false << mine << mine << QString() << QString() << QString();
    QTest::newRow("wsdl_mode_given")
        << true << mine << QString() << mine << QStringLiteral("WSQuonNet")
        << QStringLiteral("WSQuonNetPort");
    QTest::newRow("blank_address_is_not_empty")
        << false << QStringLiteral(" ") << QStringLiteral(" ") << QString() << QString()
        << QString();
}

void TestSoapService::factorySetsUpTheProxy()
{
    QFETCH(bool, useWsdl);
    QFETCH(QString, address);
    QFETCH(QString, url);
    QFETCH(QString, wsdlLocation);
    QFETCH(QString, serviceName);
    QFETCH(QString, portName);
    // Only inspects the configured proxy; no request is made, which is why the unreachable
    // factoryOrigin is harmless here.
    const auto proxy = GetWSQuonNetPortType(useWsdl, address, nullptr, factoryOrigin);
    auto *rio = dynamic_cast<HttpRio *>(proxy.get());
    QVERIFY(rio);
    QCOMPARE(rio->url(), url);
    QCOMPARE(rio->wsdlLocation(), wsdlLocation);
    QCOMPARE(rio->service(), serviceName);
    QCOMPARE(rio->port(), portName);
}

// Relies on QObject::destroyed, which is emitted when the last shared_ptr reference deletes a
// proxy the factory created.
void TestSoapService::factoryKeepsOwnership()
{
    // Each call without an object: a proxy of its own, gone with its last reference.
    auto first = GetWSQuonNetPortType(false, {}, nullptr, factoryOrigin);
    auto second = GetWSQuonNetPortType(false, {}, nullptr, factoryOrigin);
    // Two calls without an object give two distinct proxies.
    QVERIFY(first && second && first != second);
    bool firstGone = false, secondGone = false;
    QObject::connect(dynamic_cast<HttpRio *>(first.get()), &QObject::destroyed,
                     [&] { firstGone = true; });
    QObject::connect(dynamic_cast<HttpRio *>(second.get()), &QObject::destroyed,
                     [&] { secondGone = true; });
    first.reset();
    QVERIFY(firstGone);
    // Releasing one proxy leaves the other alive, so the proxies share no ownership.
    QVERIFY(!secondGone);

    // A supplied object is set up, handed back, and left to its owner.
    HttpRio supplied;
    bool suppliedGone = false;
    QObject::connect(&supplied, &QObject::destroyed, [&] { suppliedGone = true; });
    auto shared = GetWSQuonNetPortType(false, QStringLiteral("http://127.0.0.1:1/x"), &supplied,
                                       factoryOrigin);
    // The returned pointer refers to the supplied object itself, now set up with the given
    // address.
    QCOMPARE(dynamic_cast<HttpRio *>(shared.get()), &supplied);
    QCOMPARE(supplied.url(), QStringLiteral("http://127.0.0.1:1/x"));
    shared.reset();
    QVERIFY(!suppliedGone);

    // An object that does not provide the interface: nothing comes back, the object lives on.
    QObject foreign;
    foreign.setObjectName(QStringLiteral("foreign"));
    // In WSDL mode with an object that is not a WSQuonNetPortType the factory returns null; the
    // unchanged object name shows the object was left as it was.
    QVERIFY(!GetWSQuonNetPortType(true, {}, &foreign, factoryOrigin));
    QCOMPARE(foreign.objectName(), QStringLiteral("foreign"));
}

// Two Auth calls in WSDL mode produce three requests: one GET for the WSDL, then one POST per call
// to the soap:address.
void TestSoapService::wsdlModePostsToTheAddressItNames()
{
    const auto client =
        GetWSQuonNetPortType(true, service.wsdlUrl().toString(), nullptr, factoryOrigin);
    QString session, authkey;
    client->Auth(code, pass, version, session, authkey);
    client->Auth(code, pass, version, session, authkey);
    QVERIFY(!session.isEmpty());
    const QList<RecordedRequest> received = service.requests();
    // The WSDL is read once, on the first call; both calls go to its soap:address.
    QCOMPARE(received.size(), 3);
    QCOMPARE(received[0].method, QStringLiteral("GET"));
    QCOMPARE(received[0].query, QStringLiteral("wsdl"));
    // The second request was sent to the path the WSDL names, not to the WSDL's own query URL.
    QCOMPARE(received[1].path, QStringLiteral("/api/index.php"));
    QCOMPARE(received[2].operation, QStringLiteral("Auth"));
}

void TestSoapService::wsdlWithoutThePortFailsTheCall_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("reason");
    QTest::newRow("port_not_in_wsdl")
        << QStringLiteral("/api/index.php?wsdl") << QStringLiteral("AutrePort")
        << QStringLiteral("n'a pas de port « AutrePort »");
    // This location answers with a document that is not a WSDL, so the reason only has to mention
    // WSDL.
    QTest::newRow("document_is_not_a_wsdl")
        << QStringLiteral("/index.php/passerelle?passerelle=tavrel")
        << QStringLiteral("WSQuonNetPort") << QStringLiteral("WSDL");
    QTest::newRow("wsdl_not_found")
        << QStringLiteral("/absent?wsdl") << QStringLiteral("WSQuonNetPort")
        << QStringLiteral("Erreur HTTP 404");
}

// The supplied rio stays owned by this function. setPort after the factory call changes the port
// name the client looks up when it reads the WSDL, and it reads the WSDL on the first call, which
// is where the failure shows.
void TestSoapService::wsdlWithoutThePortFailsTheCall()
{
    QFETCH(QString, location);
    QFETCH(QString, portName);
    QFETCH(QString, reason);
    HttpRio rio;
    // The factory itself does not look at the WSDL: it always hands back the proxy.
    const auto client =
        GetWSQuonNetPortType(true, service.baseUrl().toString() + location, &rio, factoryOrigin);
    QVERIFY(client);
    rio.setPort(portName);
    QString session, authkey;
    try {
        client->Auth(code, pass, version, session, authkey);
        QFAIL("the call succeeded without a usable WSDL");
    } catch (const SoapTransportError &e) {
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

// Starts a TLS front on the service's port and trusts its authority, then tells the service the
// front's port so that the addresses the service gives out use https.
void TestSoapService::callsOverHttpsWithTheTestAuthority()
{
    TlsFront front;
    QVERIFY2(front.start(service.port()), qPrintable(front.errorString()));
    QVERIFY(trustCertificateAuthority(front.caCertificatePath()));
    QVERIFY(service.setTlsFrontPort(front.port()));
    const QString origin = front.origin().toString();

    // WSDL mode over HTTPS: the soap:address the service names is https as well.
    const auto client = GetWSQuonNetPortType(true, origin + QStringLiteral("/api/index.php?wsdl"),
                                             nullptr, factoryOrigin);
    QString session, authkey;
    const devis lines{makeLine("Façade", "1", "1")};
    // openQuote goes through WSDL mode here, so its first call also fetches the WSDL over TLS.
    const QString cle = openQuote(*client, session, authkey, lines);
    QCOMPARE(client->GetDevisDetail(session, authkey, QStringLiteral("U1"), cle, {}), lines);
    // The print URL the service returns names the https origin of the front, followed by /pdf/.
    QVERIFY(client->GetPrintUrl(session, authkey, QStringLiteral("U1"), cle, {})
                .startsWith(origin + QStringLiteral("/pdf/")));
}

// Runs the tests under a QCoreApplication; no GUI is needed.
QTEST_GUILESS_MAIN(TestSoapService)
#include "tst_soapservice.moc"
