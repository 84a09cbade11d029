/*
 * Checks that each site address fixed at build time is a bare http or https origin and, for the
 * first in the listed order that is not, returns a French message naming the site and the address.
 */
#include "SiteAddresses.h"

#include <QUrl>

namespace {

bool isOrigin(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") &&
           !url.host().isEmpty() && url.path().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

} // namespace

std::optional<QString> SiteAddresses::problem() const
{
    const std::pair<const char *, const QString *> sites[] = {
        {"service", &service},
        {"creation configurator", &creationConfigurator},
        {"equipment configurator", &equipmentConfigurator},
        {"partition configurator", &partitionConfigurator},
        {"gateway", &gateway},
    };
    for (const auto &[name, address] : sites) {
        if (!isOrigin(*address))
            return QStringLiteral("Adresse « %1 » du site %2 invalide : le module a été mal "
                                  "construit.")
                .arg(*address, QLatin1String(name));
    }
    return std::nullopt;
}
