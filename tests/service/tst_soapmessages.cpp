// The SOAP request writer and response reader on in-memory bytes: no network, exact bytes.
#include "SoapErrors.h"
#include "SoapRequestWriter.h"
#include "SoapResponseReader.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

class TestSoapMessages : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void requestBytesAreExact();
    void requestRefusesCharactersXmlCannotCarry_data();
    void requestRefusesCharactersXmlCannotCarry();
    void responseRefusesHostileOrBrokenBodies_data();
    void responseRefusesHostileOrBrokenBodies();
    void faultTextIsKeptAsDecodedFromXml_data();
    void faultTextIsKeptAsDecodedFromXml();
    void responseResolvesReferencesNilAndPrefixes();
};

void TestSoapMessages::requestBytesAreExact()
{
    // ISO-8859-1 letters as single bytes, characters beyond it as references, markup escaped,
    // CR as a reference so that the server's parser does not fold it into LF.
    const QByteArray request = writeSoapRequest(
        QStringLiteral("GoToIdweb"), {{QStringLiteral("session"), QStringLiteral("S1")},
                                      {QStringLiteral("authkey"), QStringLiteral("a&b<c>d")},
                                      {QStringLiteral("code"), QStringLiteral("Hélène 20 €")},
                                      {QStringLiteral("UniqCode"), QStringLiteral("x\r\ny 😀")}});
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
        " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
        " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>"
        "<ns1:GoToIdweb xmlns:ns1=\"urn:WSQuonnet\""
        " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<session xsi:type=\"xsd:string\">S1</session>"
        "<authkey xsi:type=\"xsd:string\">a&amp;b&lt;c&gt;d</authkey>"
        "<code xsi:type=\"xsd:string\">H\xE9l\xE8ne 20 &#8364;</code>"
        "<UniqCode xsi:type=\"xsd:string\">x&#13;\ny &#128512;</UniqCode>"
        "</ns1:GoToIdweb></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
    QCOMPARE(request, expected);
    QCOMPARE(soapActionFor(QStringLiteral("GoToIdweb")), QByteArray("\"urn:WSQuonnet#GoToIdweb\""));
}

void TestSoapMessages::requestRefusesCharactersXmlCannotCarry_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("control_character") << QStringLiteral("a\x01z");
    QTest::newRow("unpaired_surrogate") << QString(QChar(0xD800));
    QTest::newRow("noncharacter_fffe") << QString(QChar(0xFFFE));
}

void TestSoapMessages::requestRefusesCharactersXmlCannotCarry()
{
    QFETCH(QString, value);
    try {
        writeSoapRequest(QStringLiteral("InitCde"), {{QStringLiteral("artisan"), value}});
        QFAIL("a value XML cannot carry was written");
    } catch (const SoapTransportError &e) {
        QVERIFY2(e.message().contains(u"artisan"), qPrintable(e.message()));
    }
}

namespace {

QByteArray envelope(const QByteArray &bodyContent)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>" +
           bodyContent + "</e:Body></e:Envelope>";
}

QByteArray nested(int depth)
{
    return envelope("<r>" + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth) +
                    "</r>");
}

} // namespace

void TestSoapMessages::responseRefusesHostileOrBrokenBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason");

    QTest::newRow("empty_body") << QByteArray("  \r\n") << QStringLiteral("vide");
    QTest::newRow("html_error_page") << QByteArray("<html><body><h1>Erreur</h1></body></html>")
                                     << QStringLiteral("pas une enveloppe SOAP");
    QTest::newRow("truncated_xml")
        << envelope("<r><return>DV1</return>").left(90) << QStringLiteral("XML illisible");
    QTest::newRow("body_without_operation") << envelope("") << QStringLiteral("Body SOAP vide");
    QTest::newRow("doctype_entity_expansion")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                      "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
                      "<r><return>&c;</return></r></e:Body></e:Envelope>")
        << QStringLiteral("DOCTYPE");
    QTest::newRow("doctype_external_entity")
        << QByteArray("<!DOCTYPE e [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                      "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
                      "<r><return>&x;</return></r></e:Body></e:Envelope>")
        << QStringLiteral("DOCTYPE");
    QTest::newRow("nesting_just_beyond_limit") << nested(64) << QStringLiteral("imbriqués");
    QTest::newRow("nesting_very_deep") << nested(200'000) << QStringLiteral("imbriqués");
    QTest::newRow("invalid_utf8_bytes")
        << envelope("<r><return>caf\xC3</return></r>") << QStringLiteral("octets invalides");
    QTest::newRow("unsupported_encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"EBCDIC-FR\"?><x/>")
        << QStringLiteral("non pris en charge");
    QTest::newRow("href_without_target")
        << envelope("<r><return href=\"#nowhere\"/></r>") << QStringLiteral("sans élément");
    QTest::newRow("href_loop")
        << envelope("<r><return href=\"#a\"/></r><m id=\"a\"><x href=\"#a\"/></m>")
        << QStringLiteral("références href imbriquées");
    // Each level refers twice to the next: 2^40 leaves from a few hundred bytes.
    QByteArray fan = "<r><return href=\"#l0\"/></r>";
    for (int level = 0; level < 40; ++level)
        fan += "<m id=\"l" + QByteArray::number(level) + "\"><x href=\"#l" +
               QByteArray::number(level + 1) + "\"/><y href=\"#l" + QByteArray::number(level + 1) +
               "\"/></m>";
    fan += "<m id=\"l40\">leaf</m>";
    QTest::newRow("href_fan_out") << envelope(fan) << QStringLiteral("multipliant");
    QTest::newRow("too_many_elements")
        << envelope("<r>" + QByteArray("<a/>").repeated(2'000'001) + "</r>")
        << QStringLiteral("trop d'éléments");
    QTest::newRow("body_over_64_MB")
        << envelope("<r><return>" + QByteArray(64 * 1024 * 1024, 'A') + "</return></r>")
        << QStringLiteral("trop volumineuse");
}

void TestSoapMessages::responseRefusesHostileOrBrokenBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);
    const SoapReadResult read = readSoapResponse(body);
    QCOMPARE(read.kind, SoapReadResult::Kind::Unreadable);
    QVERIFY2(read.text.contains(reason), qPrintable(read.text));
}

void TestSoapMessages::faultTextIsKeptAsDecodedFromXml_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("text");
    // "&amp;eacute;" on the wire is the text "&eacute;": turning it into é is the caller's job.
    QTest::newRow("entity_text_left_alone")
        << QByteArray("<e:Fault><faultcode>e:Server</faultcode><faultstring>Devis "
                      "verrouill&amp;eacute; &lt;DV1&gt;</faultstring></e:Fault>")
        << QStringLiteral("Devis verrouill&eacute; <DV1>");
    QTest::newRow("soap12_reason")
        << QByteArray("<e:Fault><e:Code><e:Value>e:Receiver</e:Value></e:Code><e:Reason>"
                      "<e:Text xml:lang=\"fr\">Service arrêté</e:Text></e:Reason></e:Fault>")
        << QStringLiteral("Service arrêté");
    QTest::newRow("empty_faultstring")
        << QByteArray("<e:Fault><faultcode>e:Server</faultcode><faultstring/></e:Fault>")
        << QString();
}

void TestSoapMessages::faultTextIsKeptAsDecodedFromXml()
{
    QFETCH(QByteArray, fault);
    QFETCH(QString, text);
    const SoapReadResult read = readSoapResponse(envelope(fault));
    QCOMPARE(read.kind, SoapReadResult::Kind::Fault);
    QCOMPARE(read.text, text);
}

void TestSoapMessages::responseResolvesReferencesNilAndPrefixes()
{
    QFile file(QStringLiteral(
        TAVREL_SOURCE_DIR "/tools/substitute-service/fixtures/GetDevisDetail_multiref_latin1.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const SoapReadResult read = readSoapResponse(file.readAll());
    QCOMPARE(read.kind, SoapReadResult::Kind::Result);
    QCOMPARE(read.response.name, QStringLiteral("GetDevisDetailResponse"));
    const SoapValue *array = read.response.child(u"GetDevisDetailReturn");
    QVERIFY(array);
    QCOMPARE(array->children.size(), 2);
    // Items follow the array's order, not the order of the multiRef elements.
    QCOMPARE(array->children[0].child(u"libelle")->text, QStringLiteral("Façade chêne & noyer"));
    QCOMPARE(array->children[0].child(u"detail")->text, QStringLiteral("H 720 × L 600"));
    QCOMPARE(array->children[1].child(u"libelle")->text,
             QStringLiteral("Plan de travail stratifié"));
    QVERIFY(array->children[1].child(u"detail")->nil);
    QVERIFY(!array->children[1].child(u"ecotaxe"));
}

QTEST_GUILESS_MAIN(TestSoapMessages)
#include "tst_soapmessages.moc"
