#pragma once

#include "ExchangeRecord.h"
#include "HttpTimeouts.h"
#include "ModuleError.h"

#include <QString>
#include <functional>

// Why the quote's PDF could not be fetched or saved; message() is the French text shown.
class PdfDownloadError : public ModuleError
{
public:
    using ModuleError::ModuleError;
};

namespace PdfLimits {
// A quote's PDF is a few hundred kilobytes; far beyond, the server is broken or hostile.
constexpr qint64 maxBytes = 200 * 1024 * 1024;
// Redirects followed from the address the service gave, as browsers allow about as many.
constexpr int maxRedirects = 10;
} // namespace PdfLimits

// Streams the PDF at address into a temporary file in folder; when it is complete, stores it as
// folder + fileName() (asked once the download has ended), replacing a file of that name, and
// returns that full path. Throws PdfDownloadError; a download that fails leaves no file behind
// and an existing file of the final name as it was.
//
// Only http and https addresses are fetched, along redirects too (cookies kept from one to the
// next), with the certificate verified; a body compressed by the server is saved decoded. Each
// address is requested once. Blocks the caller without taking user input, within timeouts'
// inactivity and pdfDownload (overall) limits, and PdfLimits. The observer is told of each
// request, the redirects' too.
QString downloadPdf(const QString &address, const QString &folder,
                    const std::function<QString()> &fileName, const HttpTimeouts &timeouts,
                    const ExchangeObserver &observer = {});
