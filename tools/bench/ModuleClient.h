#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The module's own code that the benchmark measures, reached through these few functions only,
// so that a change of the module's interfaces is adapted here and nowhere else.

// GetDevisDetail through the module's SOAP client at soapAddress, then the lines file written
// with the module's writer. Returns an error text, empty on success.
QString fetchQuoteAndWriteLinesFile(const QString &soapAddress, const QString &session,
                                    const QString &authkey, const QString &code, const QString &cle,
                                    const QString &artisan, const QString &linesFile);

// The same from a GetDevisDetail response already received: the module's response reader on
// the bytes, then its writer.
QString readQuoteAndWriteLinesFile(QByteArray responseBody, const QString &linesFile);

// The module's PDF download into file. Returns an error text, empty on success.
QString downloadPdfToFile(const QString &address, const QString &file);

// The whole job as a run of the module does it, with the module's SOAP client and PDF download
// against the service at soapAddress: the opening (Auth, InitCde, GoToIdweb), then, with the
// connections of the opening left behind as after the fitter's minutes in the configurator, the
// retrieval (Auth, GetPrintUrl, the PDF into pdfFile, GetDevisDetail). fitterMoment stands for
// the fitter's three moments of the retrieval, and is given the connections the module opens
// during them: back at the window before the press, the PDF question, and the message that
// tells where the PDF went. Returns an error text, empty on success.
QString runWholeJob(const QString &soapAddress, const QString &pdfFile,
                    const std::function<void()> &fitterMoment);
