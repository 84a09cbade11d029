// Opening the configurator session when the window is first activated: read the host's
// configuration, check the version, show the family's picture, log in to the quote web service,
// create or reopen the quote, and open the family's web configurator in the browser.

#include "TFrmNavig.h"

#include "BuildAddresses.h"
#include "DecodeAccentEntities.h"
#include "ErrorText.h"
#include "FamilyTable.h"
#include "SoapErrors.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace {

// The host program's gateway page, handed to the service with the fitter's code so that the
// configurator can send the fitter back to the host.
QString gatewayAddress()
{
    return gatewayOrigin() + QStringLiteral("/index.php/passerelle?passerelle=tavrel");
}
const QString fixedUniqKey = QStringLiteral("R3NWQX82HKTJZD5M");
const QString fixedAuthPass = QStringLiteral("5d1e9b07c4a2f3e86b0d7c9a1e4f2b63");
const QString loginCode = QStringLiteral("CCOBRELLE");
const QString clientVersion = QStringLiteral("V1.150118");

void repaintNow()
{
    // Only painting: a click now would run the retrieval before the session exists.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void TFrmNavig::FormActivate()
{
    sessionOpeningStarted = true;
    imgLogo->repaint();
    Label1->repaint();
    btnRecuperer->repaint();
    repaintNow();

    if (ReadModuleConfig(configFilePath())) {
        close();
        return;
    }
    if (!checkVersion())
        return;

    const FamilyRow *family = findFamily(FamilyCode);
    if (InsertMode)
        ConfiguratorUrl = family ? family->address : QString();
    // In update mode the configurator address is the one the host saved with the quote,
    // whatever the family; the family only chooses the picture.
    if (family) {
        if (auto *picture = findChild<QLabel *>(family->picture))
            picture->show();
    }
    repaintNow();

    if (!ConfiguratorUrl.isEmpty())
        SessionState = SessionOpened;
    if (SessionState != SessionOpened)
        return;

    GatewayUrl = gatewayAddress();
    UniqKey = fixedUniqKey;
    AuthPass = fixedAuthPass;

    const QString factoryFailure =
        QStringLiteral("Erreur Exception sur la fonction GetWSQuonNetPortType :");
    try {
        ServiceProxy = environment.serviceFactory();
    } catch (const std::exception &error) {
        failSessionOpening(factoryFailure + errorText(error));
        return;
    }
    if (!ServiceProxy) {
        failSessionOpening(factoryFailure +
                           QStringLiteral("le service WSQuonNetPortType est indisponible."));
        return;
    }

    CurrentSession.clear();
    CurrentAuthKey.clear();
    try {
        QString session;
        QString authkey;
        ServiceProxy->Auth(loginCode, AuthPass, clientVersion, session, authkey);
        CurrentSession = session;
        CurrentAuthKey = authkey;
    } catch (const SoapFault &) {
        // The service refused the login: go on with the session saved by the previous run.
        CurrentSession = SavedSession;
        CurrentAuthKey = SavedAuthKey;
    } catch (const std::exception &error) {
        failSessionOpening(QStringLiteral("Erreur Exception sur la fonction Auth : ") +
                           errorText(error));
        return;
    }

    const QString sentValues = QStringLiteral("\n Session = ") + CurrentSession +
                               QStringLiteral("\n Authkey = ") + CurrentAuthKey +
                               QStringLiteral("\n Code = ") + UserId +
                               QStringLiteral("\n Artisan = ") + ArtisanCode;
    if (QuoteKey.isEmpty()) {
        try {
            QuoteKey = ServiceProxy->InitCde(CurrentSession, CurrentAuthKey, UserId,
                                             ArtisanCode + QStringLiteral("#") + GatewayUrl,
                                             QString(), QString(), QString());
        } catch (const std::exception &error) {
            failSessionOpening(QStringLiteral("Erreur Exception sur la fonction InitCde : \n") +
                               sentValues + QStringLiteral("\n\n") + errorText(error));
            return;
        }
    } else {
        try {
            QString quote = QuoteKey;
            ServiceProxy->EditCde(CurrentSession, CurrentAuthKey, UserId, quote, ArtisanCode);
            QuoteKey = quote;
        } catch (const std::exception &error) {
            failSessionOpening(QStringLiteral("Erreur Exception sur la fonction EditCde : \n") +
                               sentValues + QStringLiteral("\n Devis = ") + QuoteKey +
                               QStringLiteral("\n\n") + errorText(error));
            return;
        }
    }

    try {
        WebLogin = ServiceProxy->GoToIdweb(CurrentSession, CurrentAuthKey, UserId, UniqKey);
    } catch (const std::exception &error) {
        failSessionOpening(QStringLiteral("Erreur Exception sur la fonction GoToIdweb : ") +
                           QStringLiteral("\n\n") + errorText(error));
        return;
    }
    // The address ends in "sessionQuon=": the web login becomes that parameter's value.
    LaunchUrl = ConfiguratorUrl + WebLogin;

    if (!LaunchUrl.isEmpty())
        environment.openUrl(LaunchUrl);
}

void TFrmNavig::failSessionOpening(const QString &message)
{
    environment.showMessage(DecodeAccentEntities(message));
    SessionFailed = true;
    close();
}
