#include "SystemProxy.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>

namespace {

// Asked for each request, so a change of the system's settings applies to the next one.
class SystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        QList<QNetworkProxy> proxies = systemProxyForQuery(query);
        if (proxies.isEmpty())
            proxies << QNetworkProxy::NoProxy;
        return proxies;
    }
};

} // namespace

void useSystemProxy(QNetworkAccessManager &network)
{
    network.setProxyFactory(new SystemProxyFactory); // the manager owns it
}
