#include "ModuleClient.h"

#include "AtomicFile.h"
#include "GetWSQuonNetPortType.h"
#include "PdfDownload.h"
#include "QuoteLinesFile.h"
#include "SoapResponseReader.h"

#include <QFile>

namespace {

// How the module's GetDevisDetail turns the response into lines: the array is the part named
// "return" (or the first part), its non-nil items are the lines, each field found by name.
devis quoteFromResponse(const SoapValue &response)
{
    const SoapValue *result = response.child(u"return");
    if (!result && !response.children.isEmpty())
        result = &response.children.first();
    devis lines;
    if (!result)
        return lines;
    for (const SoapValue &item : result->children) {
        if (item.nil)
            continue;
        const auto field = [&item](QStringView name) {
            const SoapValue *v = item.child(name);
            return v && !v->nil ? v->text : QString();
        };
        lines.append(ligne{field(u"libelle"), field(u"detail"), field(u"localisation"),
                           field(u"image_b64"), field(u"prixpublic"), field(u"quantite"),
                           field(u"ecotaxe"), field(u"prixligne")});
    }
    return lines;
}

} // namespace

QString fetchQuoteAndWriteLinesFile(const QString &soapAddress, const QString &session,
                                    const QString &authkey, const QString &code, const QString &cle,
                                    const QString &artisan, const QString &linesFile)
{
    try {
        const auto service = GetWSQuonNetPortType(false, soapAddress);
        const devis quote = service->GetDevisDetail(session, authkey, code, cle, artisan);
        WriteQuoteLinesFile(quote, linesFile);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

QString readQuoteAndWriteLinesFile(const QByteArray &responseBody, const QString &linesFile)
{
    const SoapReadResult read = readSoapResponse(responseBody);
    if (read.kind != SoapReadResult::Kind::Result)
        return QStringLiteral("response not read: ") + read.text;
    WriteQuoteLinesFile(quoteFromResponse(read.response), linesFile);
    return {};
}

QString downloadPdfToFile(const QString &address, const QString &file)
{
    try {
        replaceFileAtomically(file, downloadPdf(address, 60'000));
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}
