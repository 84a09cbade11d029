#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <array>

// One quote line as the quote web service returns it. Prices and quantity are texts exactly as
// the service sends them: nothing here parses them.
// The values stay in UTF-8, the service's encoding, from the response to the lines file: a quote
// of 1,000 lines with their pictures is 40 MB, twice that as UTF-16 strings. Kept in UTF-8, the
// module's peak memory for such a quote went from 128 to 94 MiB, and its time from 210 to 169 ms
// (tools/bench, saved response to lines file).
struct ligne
{
    QByteArray libelle;
    QByteArray detail;
    QByteArray localisation;
    QByteArray image_b64;
    QByteArray prixpublic;
    QByteArray quantite;
    QByteArray ecotaxe;
    QByteArray prixligne;

    friend bool operator==(const ligne &, const ligne &) = default;
};

// The eight properties of a line under the service's names and in the service's order: what the
// SOAP reader fills from each line element, and how fixtures name a line's values. (The host's
// lines file has names and an order of its own.)
struct LigneProperty
{
    QLatin1StringView name;
    QByteArray ligne::*member;
};
inline constexpr std::array<LigneProperty, 8> ligneProperties{{
    {QLatin1StringView("libelle"), &ligne::libelle},
    {QLatin1StringView("detail"), &ligne::detail},
    {QLatin1StringView("localisation"), &ligne::localisation},
    {QLatin1StringView("image_b64"), &ligne::image_b64},
    {QLatin1StringView("prixpublic"), &ligne::prixpublic},
    {QLatin1StringView("quantite"), &ligne::quantite},
    {QLatin1StringView("ecotaxe"), &ligne::ecotaxe},
    {QLatin1StringView("prixligne"), &ligne::prixligne},
}};

// A quote: its lines in the order of the service's response; a quote with no lines is empty.
using devis = QList<ligne>;

// The quote web service "WSQuonNet" (namespace "urn:WSQuonnet"). Every call blocks until the
// response is read. A fault returned by the service is thrown as SoapFault; every other failure
// (transport, HTTP, unreadable response) as SoapTransportError (see SoapErrors.h).
// In-out parameters are sent with the caller's value and replaced by the value the response
// carries; a parameter absent from the response keeps the caller's value.
class WSQuonNetPortType
{
public:
    virtual ~WSQuonNetPortType() = default;

    virtual void Auth(const QString &code, const QString &authpass, const QString &version,
                      QString &session, QString &authkey) = 0;
    virtual QString InitCde(const QString &session, const QString &authkey, const QString &code,
                            const QString &artisan, const QString &refcdemin,
                            const QString &nonegoce, const QString &enteteperso) = 0;
    virtual void EditCde(const QString &session, const QString &authkey, const QString &code,
                         QString &devis, const QString &artisan) = 0;
    virtual QString GetLivraisonDate(const QString &session, const QString &authkey,
                                     const QString &code, const QString &devis,
                                     const QString &artisan) = 0;
    virtual QString ValidateDevis(const QString &session, const QString &authkey,
                                  const QString &code, const QString &devis, const QString &date,
                                  const QString &artisan) = 0;
    virtual ::devis GetDevisDetail(const QString &session, const QString &authkey,
                                   const QString &code, const QString &cle,
                                   const QString &artisan) = 0;
    virtual QString DeleteDevis(const QString &session, const QString &authkey, const QString &code,
                                const QString &cle, const QString &artisan) = 0;
    virtual QString CopyDevis(const QString &session, const QString &authkey, const QString &code,
                              const QString &cle, const QString &artisan) = 0;
    virtual QString GoToIdweb(const QString &session, const QString &authkey, const QString &code,
                              const QString &UniqCode) = 0;
    virtual QString GetPrintUrl(const QString &session, const QString &authkey, const QString &code,
                                const QString &cle, const QString &artisan) = 0;

    // Not an operation of the service: a call is expected within seconds (the fitter is back at
    // the window, or reads a question), so a proxy that can starts opening its connection (TCP,
    // and TLS) now, for that call to find it ready. Never fails; does nothing by default.
    virtual void openConnectionAhead() {}
};
