#include "ModuleClient.h"

#include "AtomicFile.h"
#include "GetWSQuonNetPortType.h"
#include "PdfDownload.h"
#include "QuoteLinesFile.h"
#include "ResponseParts.h"
#include "SoapResponseReader.h"

#include <QFileInfo>


QString fetchQuoteAndWriteLinesFile(const QString &soapAddress, const QString &session,
                                    const QString &authkey, const QString &code, const QString &cle,
                                    const QString &artisan, const QString &linesFile)
{
    try {
        const auto service = GetWSQuonNetPortType(false, soapAddress, nullptr, {});
        const devis quote = service->GetDevisDetail(session, authkey, code, cle, artisan);
        replaceFileAtomically(linesFile, quoteLinesFileBytes(quote));
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

QString readQuoteAndWriteLinesFile(QByteArray responseBody, const QString &linesFile)
{
    try {
        devis quote;
        {
            // As GetDevisDetail does: the response is released before the file is written.
            const SoapReadResult read = readSoapResponse(std::move(responseBody));
            if (read.kind != SoapReadResult::Kind::Result)
                return QStringLiteral("response not read: ") + read.text;
            quote = quoteResult(read.response, QStringLiteral("GetDevisDetail"), {});
        }
        replaceFileAtomically(linesFile, quoteLinesFileBytes(quote));
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

QString downloadPdfToFile(const QString &address, const QString &file)
{
    try {
        const QFileInfo target(file);
        downloadPdf(
            address, target.absolutePath(), [&target] { return target.fileName(); },
            HttpTimeouts());
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}
