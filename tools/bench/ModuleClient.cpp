/*
 * Wraps the module's SOAP client, response reader, lines-file writer and PDF download in functions
 * that return an error text instead of throwing. Each catches std::exception and returns its
 * what() as UTF-8, or an empty string on success. runWholeJob runs the opening calls on one
 * client, destroys it and closes the waiting connections, then does the retrieval on a second
 * client, opening a connection ahead before each fitterMoment call. The session and authkey filled
 * in by Auth, and the cle returned by InitCde, carry state from one call to the next.
 */
#include "ModuleClient.h"

#include "AtomicFile.h"
#include "ConnectionPool.h"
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
        // Reached only when GetDevisDetail returned; a throw skips the write and leaves linesFile
        // as it was.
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
            // A response that is read but is not a Result is reported with its text, and no file
            // is written.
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
        // The PDF goes to target's absolute directory, under its file name; for "out/q.pdf" that
        // is the absolute path of out, with the name q.pdf.
        downloadPdf(
            address, target.absolutePath(), [&target] { return target.fileName(); },
            HttpTimeouts());
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

QString runWholeJob(const QString &soapAddress, const QString &pdfFile,
                    const std::function<void()> &fitterMoment)
{
    const QString code = QStringLiteral("bench-fitter");
    const QString artisan = QStringLiteral("ART0042");
    const QString pass = QStringLiteral("5d1e9b07c4a2f3e86b0d7c9a1e4f2b63");
    try {
        QString session;
        QString authkey;
        QString cle;
        {
            const auto service = GetWSQuonNetPortType(false, soapAddress, nullptr, {});
            // Auth fills session and authkey through its reference parameters.
            service->Auth(code, pass, QStringLiteral("3"), session, authkey);
            // cle is kept for GetPrintUrl and GetDevisDetail in the retrieval.
            cle = service->InitCde(session, authkey, code,
                                   artisan + QStringLiteral("#https://127.0.0.1:9/passerelle"), {},
                                   {}, {});
            service->GoToIdweb(session, authkey, code, QStringLiteral("R3FSEH74VHDHGA4M"));
        }
        // The fitter's minutes in the configurator: no connection of the opening is left.
        closeWaitingConnections();
        // As the session does at each of the fitter's moments (QuoteSession::prepareRetrieval,
        // QuoteSession::offerPdf).
        const auto service = GetWSQuonNetPortType(false, soapAddress, nullptr, {});
        service->openConnectionAhead(); // back at the window
        fitterMoment();
        // A second Auth refills session and authkey before the retrieval calls.
        service->Auth(code, pass, QString(), session, authkey);
        const QString address = service->GetPrintUrl(session, authkey, code, cle, artisan);
        preOpenConnection(address); // the PDF question
        service->openConnectionAhead();
        fitterMoment();
        const QFileInfo target(pdfFile);
        downloadPdf(
            address, target.absolutePath(), [&target] { return target.fileName(); },
            HttpTimeouts());
        service->openConnectionAhead(); // the message that tells where the PDF went
        fitterMoment();
        // Its result is dropped: only whether the call throws is reported.
        service->GetDevisDetail(session, authkey, code, cle, artisan);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}
