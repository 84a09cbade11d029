// The ten operations of the quote service, each mapped onto one SOAP call: the arguments in the
// operation's order under their own names, results and in-out values read back by name.
#include "HttpRio.h"

#include "SoapErrors.h"

namespace {

// Most stacks name the result "return"; some name it after the operation ("InitCdeReturn")
// or otherwise. Without "return", the first part is the result.
const SoapValue &resultOf(const SoapValue &response, const QString &operation)
{
    if (const SoapValue *named = response.child(u"return"))
        return *named;
    if (response.children.isEmpty())
        throw SoapTransportError(
            QStringLiteral("La réponse à %1 ne contient pas de valeur de retour").arg(operation));
    return response.children.first();
}

QString textResult(const SoapValue &response, const QString &operation)
{
    const SoapValue &result = resultOf(response, operation);
    return result.nil ? QString() : result.text;
}

// An in-out value the response carries replaces the caller's; an absent one leaves it.
void readBack(const SoapValue &response, QStringView name, QString &value)
{
    if (const SoapValue *part = response.child(name))
        value = part->nil ? QString() : part->text;
}

ligne toLigne(const SoapValue &item)
{
    const auto field = [&item](QStringView name) {
        const SoapValue *v = item.child(name);
        return v && !v->nil ? v->text : QString();
    };
    return ligne{field(u"libelle"),   field(u"detail"),     field(u"localisation"),
                 field(u"image_b64"), field(u"prixpublic"), field(u"quantite"),
                 field(u"ecotaxe"),   field(u"prixligne")};
}

} // namespace

void HttpRio::Auth(const QString &code, const QString &authpass, const QString &version,
                   QString &session, QString &authkey)
{
    const SoapValue response =
        invoke(QStringLiteral("Auth"), {{QStringLiteral("code"), code},
                                        {QStringLiteral("authpass"), authpass},
                                        {QStringLiteral("version"), version},
                                        {QStringLiteral("session"), session},
                                        {QStringLiteral("authkey"), authkey}});
    readBack(response, u"session", session);
    readBack(response, u"authkey", authkey);
}

QString HttpRio::InitCde(const QString &session, const QString &authkey, const QString &code,
                         const QString &artisan, const QString &refcdemin, const QString &nonegoce,
                         const QString &enteteperso)
{
    const QString operation = QStringLiteral("InitCde");
    return textResult(invoke(operation, {{QStringLiteral("session"), session},
                                         {QStringLiteral("authkey"), authkey},
                                         {QStringLiteral("code"), code},
                                         {QStringLiteral("artisan"), artisan},
                                         {QStringLiteral("refcdemin"), refcdemin},
                                         {QStringLiteral("nonegoce"), nonegoce},
                                         {QStringLiteral("enteteperso"), enteteperso}}),
                      operation);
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
    readBack(response, u"devis", devis);
}

QString HttpRio::GetLivraisonDate(const QString &session, const QString &authkey,
                                  const QString &code, const QString &devis, const QString &artisan)
{
    const QString operation = QStringLiteral("GetLivraisonDate");
    return textResult(invoke(operation, {{QStringLiteral("session"), session},
                                         {QStringLiteral("authkey"), authkey},
                                         {QStringLiteral("code"), code},
                                         {QStringLiteral("devis"), devis},
                                         {QStringLiteral("artisan"), artisan}}),
                      operation);
}

QString HttpRio::ValidateDevis(const QString &session, const QString &authkey, const QString &code,
                               const QString &devis, const QString &date, const QString &artisan)
{
    const QString operation = QStringLiteral("ValidateDevis");
    return textResult(invoke(operation, {{QStringLiteral("session"), session},
                                         {QStringLiteral("authkey"), authkey},
                                         {QStringLiteral("code"), code},
                                         {QStringLiteral("devis"), devis},
                                         {QStringLiteral("date"), date},
                                         {QStringLiteral("artisan"), artisan}}),
                      operation);
}

::devis HttpRio::GetDevisDetail(const QString &session, const QString &authkey, const QString &code,
                                const QString &cle, const QString &artisan)
{
    const QString operation = QStringLiteral("GetDevisDetail");
    const SoapValue response = invoke(operation, {{QStringLiteral("session"), session},
                                                  {QStringLiteral("authkey"), authkey},
                                                  {QStringLiteral("code"), code},
                                                  {QStringLiteral("cle"), cle},
                                                  {QStringLiteral("artisan"), artisan}});
    ::devis lines;
    // Items of a SOAP-encoded array may have any name ("item", "ligne", ...).
    for (const SoapValue &item : resultOf(response, operation).children) {
        if (!item.nil)
            lines.append(toLigne(item));
    }
    return lines;
}

QString HttpRio::DeleteDevis(const QString &session, const QString &authkey, const QString &code,
                             const QString &cle, const QString &artisan)
{
    const QString operation = QStringLiteral("DeleteDevis");
    return textResult(invoke(operation, {{QStringLiteral("session"), session},
                                         {QStringLiteral("authkey"), authkey},
                                         {QStringLiteral("code"), code},
                                         {QStringLiteral("cle"), cle},
                                         {QStringLiteral("artisan"), artisan}}),
                      operation);
}

QString HttpRio::CopyDevis(const QString &session, const QString &authkey, const QString &code,
                           const QString &cle, const QString &artisan)
{
    const QString operation = QStringLiteral("CopyDevis");
    return textResult(invoke(operation, {{QStringLiteral("session"), session},
                                         {QStringLiteral("authkey"), authkey},
                                         {QStringLiteral("code"), code},
                                         {QStringLiteral("cle"), cle},
                                         {QStringLiteral("artisan"), artisan}}),
                      operation);
}

QString HttpRio::GoToIdweb(const QString &session, const QString &authkey, const QString &code,
                           const QString &UniqCode)
{
    const QString operation = QStringLiteral("GoToIdweb");
    return textResult(invoke(operation, {{QStringLiteral("session"), session},
                                         {QStringLiteral("authkey"), authkey},
                                         {QStringLiteral("code"), code},
                                         {QStringLiteral("UniqCode"), UniqCode}}),
                      operation);
}

QString HttpRio::GetPrintUrl(const QString &session, const QString &authkey, const QString &code,
                             const QString &cle, const QString &artisan)
{
    const QString operation = QStringLiteral("GetPrintUrl");
    return textResult(invoke(operation, {{QStringLiteral("session"), session},
                                         {QStringLiteral("authkey"), authkey},
                                         {QStringLiteral("code"), code},
                                         {QStringLiteral("cle"), cle},
                                         {QStringLiteral("artisan"), artisan}}),
                      operation);
}
