#pragma once

#include "ModuleError.h"

#include <QByteArray>
#include <QString>

// Why the PDF could not be fetched; what() is the text shown to the user (UTF-8).
class PdfDownloadError : public ModuleError
{
public:
    using ModuleError::ModuleError;
};

// GETs the quote's PDF and returns the body's bytes, decompressed when the server compressed
// it. Redirects are followed with their cookies; the certificate is verified. Blocks the caller
// without taking user input; fails with PdfDownloadError on any error, an HTTP error status or
// when no byte arrives for inactivityTimeoutMs.
QByteArray downloadPdf(const QString &address, int inactivityTimeoutMs);
