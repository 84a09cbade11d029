// Offering the quote's PDF: ask the service where it is, ask the user, and save it in the PDF
// folder beside the executable under a time-stamped name.

#include "TFrmNavig.h"

#include "PdfDownload.h"
#include "PdfFileName.h"

#include <QDir>

void TFrmNavig::OfferQuotePdf()
{
    const QString address =
        ServiceProxy->GetPrintUrl(CurrentSession, CurrentAuthKey, UserId, QuoteKey, ArtisanCode);
    if (address.isEmpty())
        return;
    if (!environment.askYesNo(QStringLiteral("Voulez-vous télécharger le PDF Tavrel ?")))
        return;

    QString folder = environment.executableDir;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    folder += QStringLiteral("PDF/");
    if (!QDir(folder).exists() && !QDir().mkdir(folder)) {
        environment.showMessage(
            QStringLiteral("Impossible de créer le répertoire PDF du module Tavrel."));
        return;
    }

    const QString fullPath = downloadPdf(
        address, folder, [this] { return pdfFileName(environment.now(), environment.locale); },
        environment.httpTimeouts);
    environment.showMessage(QStringLiteral("Fichier enregistré dans : ") +
                            QDir::toNativeSeparators(fullPath));
}
