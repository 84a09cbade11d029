// The SOAP request writer and response reader on in-memory bytes: no network, exact bytes in,
// the result, the fault or the error text out.
#include "ResponseParts.h"
#include "SoapErrors.h"
#include "SoapRequestWriter.h"
#include "SoapResponseReader.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Wraps bodyContent, unescaped, in a SOAP 1.1 envelope that declares UTF-8 and binds the prefixes
// e and xsi, so every row built on it must be UTF-8 unless it is deliberately broken.
QByteArray envelope(const QByteArray &bodyContent)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><e:Body>" +
           bodyContent + "</e:Body></e:Envelope>";
}

// The response element of an operation holding parts, in a UTF-8 envelope.
QByteArray response(const QByteArray &operation, const QByteArray &parts)
{
    // With operation "GoToIdweb" the parts go inside <ns1:GoToIdwebResponse>, which is the element
    // the readers look in for the result and the echoed parameters.
    return envelope("<ns1:" + operation + "Response xmlns:ns1=\"urn:WSQuonnet\">" + parts +
                    "</ns1:" + operation + "Response>");
}

// depth 3 yields <r><a><a><a></a></a></a></r> inside e:Body, so the whole document nests depth
// plus four elements (Envelope, Body, r, then the a elements).
QByteArray nested(int depth)
{
    // repeated() copies the tag depth times; at depth 200,000 this is about 1.4 MB of markup,
    // still far under the size limit, so only the depth check can refuse it.
    return envelope("<r>" + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth) +
                    "</r>");
}

// Reads a recorded answer from the source tree exactly as stored, so the bytes and their declared
// encoding reach the reader untouched.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(TAVREL_SOURCE_DIR "/tools/substitute-service/fixtures/") +
               QLatin1StringView(name));
    // qFatal ends the whole test run instead of failing one row, so a missing fixture cannot be
    // mistaken for a reader failure.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// A quote line element as a PHP SoapServer writes it, every property present.
QByteArray lineElement(const ligne &line)
{
    QByteArray xml = "<item xsi:type=\"ns1:ligne\">";
    // Walks ligneProperties, so the element order and set follow that table, and a property added
    // there is written here with no change to this helper.
    for (const LigneProperty &property : ligneProperties) {
        const QByteArray name(property.name.data(), property.name.size());
        // The pointer to member selects the field; decoding it as UTF-8 and calling toHtmlEscaped
        // turns "chant <ABS> & vernis" into "chant &lt;ABS&gt; &amp; vernis", so the reader must
        // unescape it back to the sample's bytes.
        xml += '<' + name + " xsi:type=\"xsd:string\">" +
               QString::fromUtf8(line.*property.member).toHtmlEscaped().toUtf8() + "</" + name +
               '>';
    }
    return xml + "</item>";
}

// Gives the items no id or href, so they sit inline in array order, the plainest shape the quote
// reader must accept.
QByteArray quoteResponse(const devis &lines)
{
    QByteArray items;
    for (const ligne &line : lines)
        items += lineElement(line);
    return response("GetDevisDetail", "<return xsi:type=\"ns1:devis\">" + items + "</return>");
}

// Only libelle varies; the detail carries a line feed, a non-ASCII sign and markup characters so
// that escaping, decoding and whitespace handling are all checked on every generated line.
ligne sampleLine(const QByteArray &libelle)
{
    const QByteArray detail = "H 720 × L 600\nchant <ABS> & vernis";
    return ligne{libelle, detail, "Séjour", "iVBORw0KGgo=", "120,50", "2", "0,30", "241,00"};
}

// Parameters of the GoToIdweb call; textResult gets them so that parts echoing these names are not
// taken for the result.
const QList<SoapArgument> goToIdwebArguments{{QStringLiteral("session"), QStringLiteral("S")},
                                             {QStringLiteral("authkey"), QStringLiteral("K")},
                                             {QStringLiteral("code"), QStringLiteral("C")},
                                             {QStringLiteral("UniqCode"), QStringLiteral("U")}};

// Same role for GetDevisDetail; cle and artisan are among the names the quote reader is told to
// skip as echoes.
const QList<SoapArgument> getDevisDetailArguments{{QStringLiteral("session"), QStringLiteral("S")},
                                                  {QStringLiteral("authkey"), QStringLiteral("K")},
                                                  {QStringLiteral("code"), QStringLiteral("C")},
                                                  {QStringLiteral("cle"), QStringLiteral("DV1")},
                                                  {QStringLiteral("artisan"), QStringLiteral("A")}};

} // namespace

class TestSoapMessages : public QObject
{
    Q_OBJECT

private slots:
    // Any message passed to qWarning during a test fails it, so a reader that only logs a problem
    // instead of reporting it is caught.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void requestBytesAreExact();
    void requestRefusesCharactersXmlCannotCarry_data();
    void requestRefusesCharactersXmlCannotCarry();
    void responseRefusesHostileOrBrokenBodies_data();
    void responseRefusesHostileOrBrokenBodies();
    void faultTextIsKeptAsDecodedFromXml_data();
    void faultTextIsKeptAsDecodedFromXml();
    void textResultIsTheValueAsSent_data();
    void textResultIsTheValueAsSent();
    void inOutValuesAreReadBack_data();
    void inOutValuesAreReadBack();
    void quoteIsReadLineByLine_data();
    void quoteIsReadLineByLine();
    void incompleteQuoteIsRefused_data();
    void incompleteQuoteIsRefused();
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
    // The euro sign becomes &#8364;, the emoji one reference &#128512; for its code point rather
    // than two for its surrogate halves, and the line feed after &#13; stays a raw byte.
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
    // The SOAPAction value keeps its double quotes and joins the urn:WSQuonnet namespace and the
    // operation with '#'.
    QCOMPARE(soapActionFor(QStringLiteral("GoToIdweb")), QByteArray("\"urn:WSQuonnet#GoToIdweb\""));
}

void TestSoapMessages::requestRefusesCharactersXmlCannotCarry_data()
{
    QTest::addColumn<QString>("value");
    // A C0 control other than tab, line feed or carriage return, a lone high surrogate and U+FFFE:
    // none has a form XML 1.0 accepts, not even as a character reference.
    QTest::newRow("control_character") << QStringLiteral("a\x01z");
    QTest::newRow("unpaired_surrogate") << QString(QChar(0xD800));
    QTest::newRow("noncharacter_fffe") << QString(QChar(0xFFFE));
}

void TestSoapMessages::requestRefusesCharactersXmlCannotCarry()
{
    QFETCH(QString, value);
    try {
        // The request must be refused as a whole: a throw is the only way past the QFAIL that
        // follows.
        writeSoapRequest(QStringLiteral("InitCde"), {{QStringLiteral("artisan"), value}});
        QFAIL("a value XML cannot carry was written");
    } catch (const SoapTransportError &e) {
        // The message has to name the argument that held the character, here artisan, so the
        // caller can tell which value to correct.
        QVERIFY2(e.message().contains(u"artisan"), qPrintable(e.message()));
    }
}

// Every hostile or broken body the service might send, refused with its reason.
void TestSoapMessages::responseRefusesHostileOrBrokenBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason");

    // Empty and whitespace-only bodies give the same reason, so the blank test must come before
    // any XML parsing.
    QTest::newRow("empty_body") << QByteArray() << QStringLiteral("réponse vide");
    QTest::newRow("blank_body") << QByteArray("  \r\n") << QStringLiteral("réponse vide");
    QTest::newRow("plain_text_not_xml")
        << QByteArray("Warning: mysql_connect() failed") << QStringLiteral("XML illisible");
    // Well-formed XML whose root is not a SOAP Envelope, unlike the plain text above which is not
    // XML at all.
    QTest::newRow("html_error_page") << QByteArray("<html><body><h1>Erreur</h1></body></html>")
                                     << QStringLiteral("pas une enveloppe SOAP");
    QTest::newRow("truncated_xml")
        << envelope("<r><return>DV1</return>").left(150) << QStringLiteral("XML illisible");
    QTest::newRow("envelope_without_body")
        << QByteArray("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                      "<e:Header/></e:Envelope>")
        << QStringLiteral("sans Body");
    // An empty e:Body has no operation element to read a result or a fault from.
    QTest::newRow("body_without_operation") << envelope("") << QStringLiteral("Body SOAP vide");
    // Entity a is 10 characters, b is 10 a's (100) and c is 10 b's (1,000): small enough that only
    // the DOCTYPE itself, not any size limit, can explain the refusal.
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
    // The reason is matched by substring, so the French wording around imbriqués can change
    // without breaking the row.
    QTest::newRow("nesting_just_beyond_limit") << nested(64) << QStringLiteral("imbriqués");
    QTest::newRow("nesting_very_deep") << nested(200'000) << QStringLiteral("imbriqués");
    // Each of these four rows places one malformed UTF-8 sequence inside a body that declares
    // UTF-8, so the failure must come from decoding the bytes.
    QTest::newRow("invalid_utf8_truncated_sequence")
        << envelope("<r><return>caf\xC3</return></r>") << QStringLiteral("octets invalides");
    QTest::newRow("invalid_utf8_bytes_ff_fe")
        << envelope("<r><return>\xFF\xFE</return></r>") << QStringLiteral("octets invalides");
    QTest::newRow("invalid_utf8_overlong_slash")
        << envelope("<r><return>\xC0\xAF</return></r>") << QStringLiteral("octets invalides");
    QTest::newRow("invalid_utf8_encoded_surrogate")
        << envelope("<r><return>\xED\xA0\x80</return></r>") << QStringLiteral("octets invalides");
    // XML 1.0 has no character below U+0020 but tab, line feed and carriage return, no surrogate,
    // no U+FFFE or U+FFFF; "&#0;" would otherwise end the value where it stands.
    QTest::newRow("character_reference_nul")
        << envelope("<r><return>DV-1&#0;42</return></r>") << QStringLiteral("caractère interdit");
    QTest::newRow("character_reference_nul_hexadecimal")
        << envelope("<r><return>DV-1&#x00;42</return></r>") << QStringLiteral("caractère interdit");
    QTest::newRow("character_reference_control")
        << envelope("<r><return>a&#27;b</return></r>") << QStringLiteral("caractère interdit");
    QTest::newRow("character_reference_surrogate")
        << envelope("<r><return>a&#xD800;b</return></r>") << QStringLiteral("caractère interdit");
    QTest::newRow("character_reference_fffe")
        << envelope("<r><return>a&#xFFFE;b</return></r>") << QStringLiteral("caractère interdit");
    QTest::newRow("character_reference_beyond_unicode")
        << envelope("<r><return>a&#x110000;b</return></r>") << QStringLiteral("caractère interdit");
    // 4294967306 exceeds 2^32 by 10, so a reader that kept only 32 bits would see a line feed,
    // which XML allows; the row requires the whole value to be refused.
    QTest::newRow("character_reference_overflowing")
        << envelope("<r><return>a&#4294967306;b</return></r>")
        << QStringLiteral("caractère interdit");
    // The forbidden reference sits in an attribute of an element reached by href, so attributes
    // are checked as well as text.
    QTest::newRow("character_reference_nul_in_attribute")
        << envelope("<r><return href=\"#a\"/></r><m id=\"a&#0;b\">x</m>")
        << QStringLiteral("caractère interdit");
    QTest::newRow("raw_control_character")
        << envelope("<r><return>a\033b</return></r>") << QStringLiteral("caractère interdit");
    // Passing the length keeps the bytes after the embedded NUL, which the char pointer
    // constructor alone would drop; a raw NUL is reported as unreadable XML, not as a forbidden
    // character.
    QTest::newRow("raw_nul_byte") << envelope(QByteArray("<r><return>a\0b</return></r>", 26))
                                  << QStringLiteral("XML illisible");
    QTest::newRow("unsupported_encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"EBCDIC-FR\"?><x/>")
        << QStringLiteral("non pris en charge");
    // No element has id nowhere; cid:part1 is not a fragment of this document; both give the same
    // reason.
    QTest::newRow("href_without_target")
        << envelope("<r><return href=\"#nowhere\"/></r>") << QStringLiteral("sans élément");
    QTest::newRow("href_to_another_document")
        << envelope("<r><return href=\"cid:part1\"/></r>") << QStringLiteral("sans élément");
    // The m element with id a holds an href back to #a, so following references without a bound
    // would never end.
    QTest::newRow("href_loop")
        << envelope("<r><return href=\"#a\"/></r><m id=\"a\"><x href=\"#a\"/></m>")
        << QStringLiteral("références href imbriquées");
    // Each level refers twice to the next: 2^40 leaves from a few hundred bytes.
    QByteArray fan = "<r><return href=\"#l0\"/></r>";
    // Two hrefs per level over 40 levels give 2^40 paths to the leaf, about 1.1 trillion copies
    // from some 3 KB of markup.
    for (int level = 0; level < 40; ++level)
        fan += "<m id=\"l" + QByteArray::number(level) + "\"><x href=\"#l" +
               QByteArray::number(level + 1) + "\"/><y href=\"#l" + QByteArray::number(level + 1) +
               "\"/></m>";
    fan += "<m id=\"l40\">leaf</m>";
    QTest::newRow("href_fan_out") << envelope(fan) << QStringLiteral("multipliant");
    // One text referenced many times: the values would take far more memory than the bytes
    // received (a 1 MB text referenced 3,000 times is 6 GB of strings).
    const auto sharedText = [](qsizetype textBytes, int references) {
        QByteArray items;
        // Every item points to the same multiRef, so the text is stored once in the body but would
        // be copied once per reference.
        for (int i = 0; i < references; ++i)
            items += "<item href=\"#big\"/>";
        return envelope("<r><return>" + items + "</return></r><multiRef id=\"big\">" +
                        QByteArray(textBytes, 'A') + "</multiRef>");
    };
    // 100,000 bytes times 300 references is 30 MB of values, below 64 MB, so this refusal does not
    // come from the absolute size bound alone.
    QTest::newRow("href_multiplying_a_text")
        << sharedText(100'000, 300) << QStringLiteral("multipliant");
    // Two references to 34 MiB make 68 MiB of values from a body of about 34 MiB.
    QTest::newRow("href_expanding_beyond_64_MB")
        << sharedText(34 * 1024 * 1024, 2) << QStringLiteral("multipliant");
    // 2,000,001 empty elements are about 8 MB, well under the size bound, so only a count of
    // elements can refuse them.
    QTest::newRow("too_many_elements")
        << envelope("<r>" + QByteArray("<a/>").repeated(2'000'001) + "</r>")
        << QStringLiteral("trop d'éléments");
    // 64 MiB of text plus the markup around it puts the body just over 64 MiB.
    QTest::newRow("body_over_64_MB")
        << envelope("<r><return>" + QByteArray(64 * 1024 * 1024, 'A') + "</return></r>")
        << QStringLiteral("trop volumineuse");
}

void TestSoapMessages::responseRefusesHostileOrBrokenBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);
    // Every row must be refused by readSoapResponse itself; its text carries the reason the test
    // looks for.
    const SoapReadResult read = readSoapResponse(body);
    QCOMPARE(read.kind, SoapReadResult::Kind::Unreadable);
    QVERIFY2(read.text.contains(reason), qPrintable(read.text));
}

void TestSoapMessages::faultTextIsKeptAsDecodedFromXml_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    // "&amp;eacute;" on the wire is the text "&eacute;": turning it into é is the caller's job.
    QTest::newRow("entity_text_left_alone")
        << envelope("<e:Fault><faultcode>e:Server</faultcode><faultstring>Devis "
                    "verrouill&amp;eacute; &lt;DV1&gt;</faultstring></e:Fault>")
        << QStringLiteral("Devis verrouill&eacute; <DV1>");
    // The fixture is read as ISO-8859-1 and its escaped "&eacute;" stays as the five letters after
    // the ampersand, like the row above.
    QTest::newRow("latin1_fixture")
        << fixture("Fault_latin1.xml") << QStringLiteral("Accès refusé & session ferm&eacute;e");
    // A SOAP 1.2 shaped fault: with no faultstring the text is taken from Reason/Text, and its
    // xml:lang attribute plays no part.
    QTest::newRow("soap12_reason")
        << envelope("<e:Fault><e:Code><e:Value>e:Receiver</e:Value></e:Code><e:Reason>"
                    "<e:Text xml:lang=\"fr\">Service arrêté</e:Text></e:Reason></e:Fault>")
        << QStringLiteral("Service arrêté");
    // QCOMPARE treats a null and an empty QString as equal, so the row expects an empty text for
    // the empty faultstring.
    QTest::newRow("empty_faultstring")
        << envelope("<e:Fault><faultcode>e:Server</faultcode><faultstring/></e:Fault>")
        << QString();
}

void TestSoapMessages::faultTextIsKeptAsDecodedFromXml()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    const SoapReadResult read = readSoapResponse(body);
    QCOMPARE(read.kind, SoapReadResult::Kind::Fault);
    // Exact comparison: the fault text is neither trimmed nor unescaped beyond what the XML parser
    // decodes.
    QCOMPARE(read.text, text);
}

// GoToIdweb's result, as different stacks write it.
void TestSoapMessages::textResultIsTheValueAsSent_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");

    QTest::newRow("return_part") << response("GoToIdweb", "<return>WL-42</return>")
                                 << QStringLiteral("WL-42");
    QTest::newRow("named_after_operation_axis")
        << response("GoToIdweb", "<GoToIdwebReturn>WL-42</GoToIdwebReturn>")
        << QStringLiteral("WL-42");
    QTest::newRow("named_result_dotnet")
        << response("GoToIdweb", "<GoToIdwebResult>WL-42</GoToIdwebResult>")
        << QStringLiteral("WL-42");
    // The result is found by name, not by taking the first child of the response element.
    QTest::newRow("return_wins_over_an_earlier_part")
        << response("GoToIdweb", "<info>x</info><return>WL-42</return>") << QStringLiteral("WL-42");
    // A missing result keeps its default, the empty text: parts that echo the call's own
    // parameters are not the result.
    QTest::newRow("no_result_is_empty") << response("GoToIdweb", "") << QString();
    QTest::newRow("no_result_among_blanks_is_empty") << response("GoToIdweb", "\n  ") << QString();
    QTest::newRow("parameter_echoes_are_not_the_result")
        << response("GoToIdweb", "<session>S9</session><authkey>K9</authkey>") << QString();
    QTest::newRow("result_after_parameter_echo")
        << response("GoToIdweb", "<session>S9</session><GoToIdwebReturn>WL-42</GoToIdwebReturn>")
        << QStringLiteral("WL-42");
    // xsi:nil wins over the element's content, so the text inside is never returned.
    QTest::newRow("nil_result_is_empty")
        << response("GoToIdweb", "<return xsi:nil=\"true\">ignored</return>") << QString();
    // The multiRef lies outside the response element, as a sibling in Body, and is found by
    // matching its id to the href fragment.
    QTest::newRow("result_by_href_to_multiref")
        << envelope("<ns1:GoToIdwebResponse xmlns:ns1=\"urn:WSQuonnet\"><return href=\"#r1\"/>"
                    "</ns1:GoToIdwebResponse><multiRef id=\"r1\">WL-42</multiRef>")
        << QStringLiteral("WL-42");
    // No trimming: whitespace-only and CDATA-adjacent whitespace reach the caller as sent.
    QTest::newRow("whitespace_only_kept")
        << response("GoToIdweb", "<return>   </return>") << QStringLiteral("   ");
    QTest::newRow("whitespace_around_cdata_kept")
        << response("GoToIdweb", "<return> \n<![CDATA[x]]>\t</return>") << QStringLiteral(" \nx\t");
    // CDATA content is literal, so its &amp; stays as typed, while the text on either side is
    // joined with it into one value.
    QTest::newRow("cdata_and_text_joined")
        << response("GoToIdweb", "<return>a<![CDATA[<b>&amp;]]>c</return>")
        << QStringLiteral("a<b>&amp;c");
    // &#13; becomes a carriage return kept next to the raw line feed, and &#x1F600; one character
    // beyond the BMP.
    QTest::newRow("character_references")
        << response("GoToIdweb", "<return>&#233;t&#xE9; &#x1F600; a&#13;\nb&#9;c</return>")
        << QStringLiteral("été 😀 a\r\nb\tc");
    // These three rows check that reference-like text in CDATA, in comments or after an escaped
    // ampersand is not decoded as a character reference, so none of them trips the
    // forbidden-character refusal.
    QTest::newRow("reference_text_in_cdata_is_text")
        << response("GoToIdweb", "<return><![CDATA[&#0;]]></return>") << QStringLiteral("&#0;");
    QTest::newRow("reference_text_in_comment_is_skipped")
        << response("GoToIdweb", "<return>a<!-- &#1; -->b</return>") << QStringLiteral("ab");
    QTest::newRow("escaped_ampersand_is_no_reference")
        << response("GoToIdweb", "<return>&amp;#0;</return>") << QStringLiteral("&#0;");
    // The declaration asks for iso-8859-1, so the single byte 0xC9 decodes to É; read as UTF-8 it
    // would be invalid.
    QTest::newRow("latin1_body")
        << QByteArray("<?xml version='1.0' encoding='iso-8859-1'?>"
                      "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
                      "<r><return>DV-\xC9T\xC9</return></r></e:Body></e:Envelope>")
        << QStringLiteral("DV-ÉTÉ");
    QTest::newRow("latin1_fixture_named_return")
        << fixture("InitCde_named_return_latin1.xml") << QStringLiteral("DV-ÉTÉ-042");
    // The three-byte UTF-8 byte order mark must be skipped before the declaration.
    QTest::newRow("utf8_with_byte_order_mark")
        << "\xEF\xBB\xBF" + response("GoToIdweb", "<return>\xC3\xA9</return>")
        << QStringLiteral("é");
    // Replacing UTF-8 with UTF-16 makes the declaration match the bytes that follow, which are the
    // QString's code units copied raw behind an FF FE mark.
    QString utf16 = QString::fromUtf8(response("GoToIdweb", "<return>€ é</return>"));
    utf16.replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"));
    QTest::newRow("utf16_with_byte_order_mark")
        << QByteArray("\xFF\xFE") +
               QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2)
        << QStringLiteral("€ é");
}

void TestSoapMessages::textResultIsTheValueAsSent()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    const SoapReadResult read = readSoapResponse(body);
    // QVERIFY2 prints the reader's text, so a row refused for an unexpected reason shows why.
    QVERIFY2(read.kind == SoapReadResult::Kind::Result, qPrintable(read.text));
    QCOMPARE(textResult(read.response, goToIdwebArguments), result);
}

void TestSoapMessages::inOutValuesAreReadBack_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("authkey");
    // readBack reads in/out parameters the service returns under their own names, here session and
    // authkey.
    QTest::newRow("both_replaced")
        << response("Auth", "<session>S-1</session><authkey>K-1</authkey>") << QStringLiteral("S-1")
        << QStringLiteral("K-1");
    QTest::newRow("reordered_with_header_and_extra_part")
        << fixture("Auth_reordered_extra.xml") << QStringLiteral("S-777")
        << QStringLiteral("K-été");
    QTest::newRow("whitespace_only_kept")
        << response("Auth", "<session> </session><authkey>\n\t</authkey>") << QStringLiteral(" ")
        << QStringLiteral("\n\t");
    // Both variables start as "before", so an absent part is seen by the value staying unchanged,
    // not by an empty text.
    QTest::newRow("absent_keeps_callers") << response("Auth", "<authkey>K-1</authkey>")
                                          << QStringLiteral("before") << QStringLiteral("K-1");
    // A nil part clears the variable instead of leaving the caller's value.
    QTest::newRow("nil_empties") << response("Auth",
                                             "<session xsi:nil=\"true\"/><authkey>K-1</authkey>")
                                 << QString() << QStringLiteral("K-1");
}

void TestSoapMessages::inOutValuesAreReadBack()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, session);
    QFETCH(QString, authkey);
    const SoapReadResult read = readSoapResponse(body);
    QVERIFY2(read.kind == SoapReadResult::Kind::Result, qPrintable(read.text));
    QString sessionRead = QStringLiteral("before");
    QString authkeyRead = QStringLiteral("before");
    // readBack writes only into its third argument; each call is independent, so the order of the
    // two calls does not matter.
    readBack(read.response, QLatin1StringView("session"), sessionRead);
    readBack(read.response, QLatin1StringView("authkey"), authkeyRead);
    QCOMPARE(sessionRead, session);
    QCOMPARE(authkeyRead, authkey);
}

void TestSoapMessages::quoteIsReadLineByLine_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<devis>("lines");

    // Items follow the array's order, not the order of the multiRef elements; a nil or missing
    // property is an empty text, an unknown one is ignored.
    QTest::newRow("axis_multiref_latin1")
        << fixture("GetDevisDetail_multiref_latin1.xml")
        << devis{ligne{"Façade chêne & noyer", "H 720 × L 600", "Séjour", "iVBORw0KGgo=", "120,50",
                       "2", "0,30", "241,00"},
                 ligne{"Plan de travail stratifié", {}, "Cuisine", {}, "sur devis", "1", {}, "0"}};
    // An array with no items is a quote with zero lines, not an error, unlike a missing result
    // below.
    QTest::newRow("php_empty_array") << fixture("GetDevisDetail_empty_array.xml") << devis{};
    const devis two{sampleLine("Façade"), sampleLine("Plinthe")};
    QTest::newRow("php_two_lines") << quoteResponse(two) << two;
    ligne blank = sampleLine("Façade");
    blank.detail = "   ";
    blank.localisation = "\n";
    blank.ecotaxe = " \t ";
    // Whitespace-only fields must come back unchanged, as in the text result rows.
    QTest::newRow("whitespace_only_values_kept") << quoteResponse({blank}) << devis{blank};
    QTest::newRow("nil_array_is_an_empty_quote")
        << response("GetDevisDetail", "<return xsi:nil=\"true\"/>") << devis{};
    // The declared size of 1,000,000,000 is replaced by the items actually present, so the quote
    // still has exactly two lines.
    QTest::newRow("claimed_size_is_not_trusted")
        << quoteResponse(two).replace("xsi:type=\"ns1:devis\"",
                                      "SOAP-ENC:arrayType=\"ns1:ligne[1000000000]\"")
        << two;
    // The element written by lineElement is turned into a multiRef with id l; both items resolve
    // to it, so the quote holds two equal lines.
    QTest::newRow("one_line_referenced_twice")
        << envelope("<r><return><item href=\"#l\"/><item href=\"#l\"/></return></r>" +
                    lineElement(two[0])
                        .replace("<item ", "<multiRef id=\"l\" ")
                        .replace("</item>", "</multiRef>"))
        << devis{two[0], two[0]};
    // As big as real quotes get: a 30 KB picture on every line, 41 MB in all, must pass the
    // limits meant for hostile answers.
    devis large;
    // 1,000 lines of 40 KiB of base64 text each are about 41 million bytes, under the 64 MB limit,
    // and each line references its text only once, so no expansion check should fire.
    for (int i = 0; i < 1000; ++i) {
        large.append(sampleLine("Façade n° " + QByteArray::number(i)));
        // A letter per line, cycling through 26, makes lines differ, so a line read from the wrong
        // place fails the comparison.
        large.last().image_b64 = QByteArray(40 * 1024, char('A' + i % 26));
    }
    QTest::newRow("thousand_lines_with_30_KB_pictures") << quoteResponse(large) << large;
    // The reader takes every child of the array as a line whatever its element name.
    QTest::newRow("items_of_any_name")
        << quoteResponse(two).replace("<item ", "<ligne ").replace("</item>", "</ligne>") << two;
}

void TestSoapMessages::quoteIsReadLineByLine()
{
    QFETCH(QByteArray, body);
    QFETCH(devis, lines);
    const SoapReadResult read = readSoapResponse(body);
    QVERIFY2(read.kind == SoapReadResult::Kind::Result, qPrintable(read.text));
    // quoteResult gets the operation name and the call's arguments to find the result part and
    // skip echoed parameters.
    const devis received =
        quoteResult(read.response, QStringLiteral("GetDevisDetail"), getDevisDetailArguments);
    // Sizes are compared first so the loop below cannot index past the end of received.
    QCOMPARE(received.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(received[i] == lines[i], qPrintable(QStringLiteral("line %1").arg(i)));
}

void TestSoapMessages::incompleteQuoteIsRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason");
    // A quote without its result part is refused, whereas a text result without one is only empty.
    QTest::newRow("no_result") << response("GetDevisDetail", "")
                               << QStringLiteral("ne contient pas");
    QTest::newRow("only_parameter_echoes")
        << response("GetDevisDetail", "<cle>DV1</cle>") << QStringLiteral("ne contient pas");
    // Writing the other lines would hand the host a quote with a line missing.
    QTest::newRow("nil_line_among_others")
        << fixture("GetDevisDetail_nil_line.xml") << QStringLiteral("ligne n° 2");
    QTest::newRow("nil_line_alone")
        << response("GetDevisDetail", "<return><item xsi:nil=\"true\"/></return>")
        << QStringLiteral("ligne n° 1");
    // xsi:nil="1" on the href target counts as nil just as "true" does.
    QTest::newRow("nil_line_by_href")
        << envelope("<r><return><item href=\"#l1\"/></return></r><multiRef id=\"l1\" "
                    "xsi:nil=\"1\"/>")
        << QStringLiteral("ligne n° 1");
}

void TestSoapMessages::incompleteQuoteIsRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);
    const SoapReadResult read = readSoapResponse(body);
    // The envelope must read as a plain result, so the refusal checked below comes from
    // quoteResult, not from readSoapResponse.
    QVERIFY2(read.kind == SoapReadResult::Kind::Result, qPrintable(read.text));
    try {
        quoteResult(read.response, QStringLiteral("GetDevisDetail"), getDevisDetailArguments);
        QFAIL("an incomplete quote was read");
    } catch (const SoapTransportError &e) {
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

// Builds main on QCoreApplication with no GUI; the moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_GUILESS_MAIN(TestSoapMessages)
#include "tst_soapmessages.moc"
