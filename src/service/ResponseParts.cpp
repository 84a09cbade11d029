#include "ResponseParts.h"

#include "SoapErrors.h"

namespace {

// Most stacks name the result "return"; some name it after the operation ("InitCdeReturn")
// or otherwise. Without "return", the first part is the result.
SoapValue resultOf(const SoapValue &response, const QString &operation, const QList<SoapArgument> &)
{
    if (const SoapValue named = response.child(QLatin1StringView("return")); !named.isNull())
        return named;
    const QList<SoapValue> parts = response.children();
    if (parts.isEmpty())
        throw SoapTransportError(
            QStringLiteral("La réponse à %1 ne contient pas de valeur de retour").arg(operation));
    return parts.first();
}

ligne lineFrom(const SoapValue &item)
{
    ligne line;
    for (const LigneProperty &property : ligneProperties)
        line.*property.member = item.child(property.name).text();
    return line;
}

} // namespace

QString textResult(const SoapValue &response, const QString &operation,
                   const QList<SoapArgument> &arguments)
{
    return resultOf(response, operation, arguments).text();
}

devis quoteResult(const SoapValue &response, const QString &operation,
                  const QList<SoapArgument> &arguments)
{
    const SoapValue array = resultOf(response, operation, arguments);
    if (array.isNil())
        return {};
    // Items of a SOAP-encoded array may have any name ("item", "ligne", ...).
    const QList<SoapValue> items = array.children();
    devis lines;
    lines.reserve(items.size());
    for (const SoapValue &item : items) {
        // Leaving the line out would hand the host a quote with a line missing.
        if (item.isNil())
            throw SoapTransportError(
                QStringLiteral("La réponse à %1 est incomplète : sa ligne n° %2 est vide "
                               "(xsi:nil)")
                    .arg(operation)
                    .arg(lines.size() + 1));
        lines.append(lineFrom(item));
    }
    return lines;
}

void readBack(const SoapValue &response, QLatin1StringView name, QString &value)
{
    if (const SoapValue part = response.child(name); !part.isNull())
        value = part.text();
}
