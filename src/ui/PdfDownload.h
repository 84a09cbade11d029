#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// Why the PDF could not be fetched; what() is the text shown to the user (UTF-8).
class PdfDownloadError : public std::runtime_error
{
public:
    explicit PdfDownloadError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// GETs the quote's PDF and returns the body's bytes, decompressed when the server compressed
// it. Redirects are followed with their cookies; the certificate is verified. Blocks the caller
// without taking user input; fails with PdfDownloadError on any error, an HTTP error status or
// when no byte arrives for inactivityTimeoutMs.
QByteArray downloadPdf(const QString &address, int inactivityTimeoutMs);
