// "Récupérer le devis": log in again, offer the quote's PDF, fetch the quote lines, write the
// lines file for the host, write the session record back into the host's configuration and end
// the run.

#include "TFrmNavig.h"

#include "DecodeAccentEntities.h"
#include "ErrorText.h"
#include "ModuleConfig.h"
#include "QuoteLinesFile.h"
#include "SoapErrors.h"

void TFrmNavig::btnRecupererClick()
{
    if (SessionState != SessionOpened) {
        close();
        return;
    }

    if (!SessionFailed && ServiceProxy && !CurrentSession.isEmpty() && !CurrentAuthKey.isEmpty())
        retrieveQuote();

    try {
        ModuleConfigWriteBack(*this);
    } catch (const std::exception &error) {
        // The host's file could not be updated: say why and stay open, so that the user can
        // free the file and press the button again.
        environment.showMessage(errorText(error));
        return;
    }
    ServiceProxy.reset();
    close();
}

void TFrmNavig::retrieveQuote()
{
    QString PendingError;
    try {
        QString session = CurrentSession;
        QString authkey = CurrentAuthKey;
        ServiceProxy->Auth(UserId, AuthPass, QString(), session, authkey);
        CurrentSession = session;
        CurrentAuthKey = authkey;
    } catch (const SoapFault &fault) {
        // Not shown now: the saved session may still work; the fault heads any later error.
        PendingError = fault.message();
        CurrentSession = SavedSession;
        CurrentAuthKey = SavedAuthKey;
    } catch (const std::exception &error) {
        environment.showMessage(DecodeAccentEntities(
            QStringLiteral("Erreur Exception sur la fonction Auth : \n") +
            QStringLiteral("\n Code = ") + UserId + QStringLiteral("\n Authpass = ") + AuthPass +
            QStringLiteral("\n Session = ") + CurrentSession + QStringLiteral("\n Authkey = ") +
            CurrentAuthKey + QStringLiteral("\n\n") + errorText(error)));
        return;
    }

    try {
        OfferQuotePdf();
        const devis quote = ServiceProxy->GetDevisDetail(CurrentSession, CurrentAuthKey, UserId,
                                                         QuoteKey, ArtisanCode);
        WriteQuoteLinesFile(quote, tempFilePath());
    } catch (const std::exception &error) {
        environment.showMessage(
            DecodeAccentEntities(PendingError + QStringLiteral("\n\n") + errorText(error)));
    }
}
