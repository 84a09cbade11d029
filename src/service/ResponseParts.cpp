#include "ResponseParts.h"

#include "SoapErrors.h"

#include <algorithm>

namespace {

// Most stacks name the result "return"; others name it after the operation ("InitCdeReturn",
// "InitCdeResult"), so without "return" the result is the first part that is not named after one
// of the call's parameters. The null value when the response has no result.
SoapValue resultPart(const SoapValue &response, const QList<SoapArgument> &arguments)
{
    if (const SoapValue named = response.child(QLatin1StringView("return")); !named.isNull())
        return named;
    const auto isParameter = [&arguments](const QString &name) {
        return std::any_of(arguments.cbegin(), arguments.cend(),
                           [&name](const SoapArgument &a) { return a.name == name; });
    };
    for (const SoapValue &part : response.children()) {
        if (!isParameter(part.name()))
            return part;
    }
    return {};
}

ligne lineFrom(const SoapValue &item)
{
    ligne line;
    for (const LigneProperty &property : ligneProperties)
        line.*property.member = item.child(property.name).utf8Text();
    return line;
}

} // namespace

QString textResult(const SoapValue &response, const QList<SoapArgument> &arguments)
{
    // A missing result keeps its default value, the empty text: for GoToIdweb the browser then
    // gets the configurator's address alone.
    return resultPart(response, arguments).text();
}

devis quoteResult(const SoapValue &response, const QString &operation,
                  const QList<SoapArgument> &arguments)
{
    const SoapValue array = resultPart(response, arguments);
    // No quote at all is not a quote without lines: writing an empty lines file would drop the
    // fitter's quote in the host.
    if (array.isNull())
        throw SoapTransportError(
            QStringLiteral("La réponse à %1 ne contient pas de valeur de retour").arg(operation));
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
