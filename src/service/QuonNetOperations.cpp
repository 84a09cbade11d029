// The ten operations of the quote service, each mapped onto one SOAP call: the arguments in the
// operation's order under their own names, results and in-out values read back by name.
#include "HttpRio.h"

#include "ResponseParts.h"

namespace {

// Sends the call and keeps only its result part, found by textResult: the part named "return",
// otherwise the first part whose name is none of the arguments' names. For example, a response
// with parts session and InitCdeReturn, after an argument named session was sent, yields the text
// of InitCdeReturn.
QString callForText(HttpRio &rio, const QString &operation, const QList<SoapArgument> &arguments)
{
    return textResult(rio.invoke(operation, arguments), arguments);
}

} // namespace

// Both session and authkey are in-out: they go out with the caller's current values and are each
// overwritten by the value the response carries.
void HttpRio::Auth(const QString &code, const QString &authpass, const QString &version,
                   QString &session, QString &authkey)
{
    // The arguments go in the order the operation declares, while readBack looks parts up by name,
    // so the order of the two reads below does not matter.
    const SoapValue response =
        invoke(QStringLiteral("Auth"), {{QStringLiteral("code"), code},
                                        {QStringLiteral("authpass"), authpass},
                                        {QStringLiteral("version"), version},
                                        {QStringLiteral("session"), session},
                                        {QStringLiteral("authkey"), authkey}});
    // An absent part leaves the caller's value as it was; a part marked xsi:nil is present, so it
    // replaces the value with the empty text.
    readBack(response, QLatin1StringView("session"), session);
    readBack(response, QLatin1StringView("authkey"), authkey);
}

// Only the text result is returned; none of these seven arguments is read back, and a response
// part that repeats one of their names is never taken as the result.
QString HttpRio::InitCde(const QString &session, const QString &authkey, const QString &code,
                         const QString &artisan, const QString &refcdemin, const QString &nonegoce,
                         const QString &enteteperso)
{
    return callForText(*this, QStringLiteral("InitCde"),
                       {{QStringLiteral("session"), session},
                        {QStringLiteral("authkey"), authkey},
                        {QStringLiteral("code"), code},
                        {QStringLiteral("artisan"), artisan},
                        {QStringLiteral("refcdemin"), refcdemin},
                        {QStringLiteral("nonegoce"), nonegoce},
                        {QStringLiteral("enteteperso"), enteteperso}});
}

void HttpRio::EditCde(const QString &session, const QString &authkey, const QString &code,
                      QString &devis, const QString &artisan)
{
    const SoapValue response =
        invoke(QStringLiteral("EditCde"), {{QStringLiteral("session"), session},
                                           {QStringLiteral("authkey"), authkey},
                                           {QStringLiteral("code"), code},
                                           {QStringLiteral("devis"), devis},
                                           {QStringLiteral("artisan"), artisan}});
    // Read back only after invoke has returned, so if invoke throws, devis still holds the value
    // that was sent.
    readBack(response, QLatin1StringView("devis"), devis);
}

// The names sent are the wire names of the operation's parts: renaming devis or artisan here
// changes the request, and also which response parts textResult skips as echoes.
QString HttpRio::GetLivraisonDate(const QString &session, const QString &authkey,
                                  const QString &code, const QString &devis, const QString &artisan)
{
    return callForText(*this, QStringLiteral("GetLivraisonDate"),
                       {{QStringLiteral("session"), session},
                        {QStringLiteral("authkey"), authkey},
                        {QStringLiteral("code"), code},
                        {QStringLiteral("devis"), devis},
                        {QStringLiteral("artisan"), artisan}});
}

// date is sent exactly as given, typed xsd:string like every value; no format is checked on this
// side.
QString HttpRio::ValidateDevis(const QString &session, const QString &authkey, const QString &code,
                               const QString &devis, const QString &date, const QString &artisan)
{
    return callForText(*this, QStringLiteral("ValidateDevis"),
                       {{QStringLiteral("session"), session},
                        {QStringLiteral("authkey"), authkey},
                        {QStringLiteral("code"), code},
                        {QStringLiteral("devis"), devis},
                        {QStringLiteral("date"), date},
                        {QStringLiteral("artisan"), artisan}});
}

::devis HttpRio::GetDevisDetail(const QString &session, const QString &authkey, const QString &code,
                                const QString &cle, const QString &artisan)
{
    // Kept in a variable because quoteResult also needs the operation's name for its error
    // messages.
    const QString operation = QStringLiteral("GetDevisDetail");
    // The same list goes to invoke and to quoteResult, which uses the names to skip echoed
    // parameters while looking for the array of lines.
    const QList<SoapArgument> arguments{{QStringLiteral("session"), session},
                                        {QStringLiteral("authkey"), authkey},
                                        {QStringLiteral("code"), code},
                                        {QStringLiteral("cle"), cle},
                                        {QStringLiteral("artisan"), artisan}};
    // The response, and the received bytes behind it, are released when this returns: only the
    // lines stay.
    return quoteResult(invoke(operation, arguments), operation, arguments);
}

// Sends the same arguments as CopyDevis and GetPrintUrl; only the operation name differs.
QString HttpRio::DeleteDevis(const QString &session, const QString &authkey, const QString &code,
                             const QString &cle, const QString &artisan)
{
    return callForText(*this, QStringLiteral("DeleteDevis"),
                       {{QStringLiteral("session"), session},
                        {QStringLiteral("authkey"), authkey},
                        {QStringLiteral("code"), code},
                        {QStringLiteral("cle"), cle},
                        {QStringLiteral("artisan"), artisan}});
}

QString HttpRio::CopyDevis(const QString &session, const QString &authkey, const QString &code,
                           const QString &cle, const QString &artisan)
{
    return callForText(*this, QStringLiteral("CopyDevis"),
                       {{QStringLiteral("session"), session},
                        {QStringLiteral("authkey"), authkey},
                        {QStringLiteral("code"), code},
                        {QStringLiteral("cle"), cle},
                        {QStringLiteral("artisan"), artisan}});
}

// Takes no artisan, and UniqCode is sent under that exact mixed-case name, because argument names
// are compared with part names as written.
QString HttpRio::GoToIdweb(const QString &session, const QString &authkey, const QString &code,
                           const QString &UniqCode)
{
    return callForText(*this, QStringLiteral("GoToIdweb"),
                       {{QStringLiteral("session"), session},
                        {QStringLiteral("authkey"), authkey},
                        {QStringLiteral("code"), code},
                        {QStringLiteral("UniqCode"), UniqCode}});
}

// The print address comes back as plain, unparsed text, and as the empty text when the response
// carries no result part.
QString HttpRio::GetPrintUrl(const QString &session, const QString &authkey, const QString &code,
                             const QString &cle, const QString &artisan)
{
    return callForText(*this, QStringLiteral("GetPrintUrl"),
                       {{QStringLiteral("session"), session},
                        {QStringLiteral("authkey"), authkey},
                        {QStringLiteral("code"), code},
                        {QStringLiteral("cle"), cle},
                        {QStringLiteral("artisan"), artisan}});
}
