/*
 * Builds the default service addresses from an origin and hands out a quote-service proxy, setting
 * up an HttpRio whether it is created here or passed in. A new HttpRio stays owned by a unique_ptr
 * until the interface cast succeeds, and only then passes to the shared_ptr. A caller's object is
 * wrapped with a deleter that does nothing.
 */
#include "GetWSQuonNetPortType.h"

#include "HttpRio.h"

QString defaultWsdlLocation(const QString &serviceOrigin)
{
    return serviceOrigin + QStringLiteral("/api/index.php?wsdl");
}

QString defaultServiceAddress(const QString &serviceOrigin)
{
    return serviceOrigin + QStringLiteral("/api/index.php");
}

std::shared_ptr<WSQuonNetPortType> GetWSQuonNetPortType(bool useWsdl, const QString &address,
                                                        QObject *rio, const QString &serviceOrigin,
                                                        const HttpTimeouts &timeouts,
                                                        const ExchangeObserver &observer)
{
    QString target = address;
    // Only the exactly empty address picks a default, and useWsdl decides which one; any other
    // text, even spaces alone, is used as given.
    if (target.isEmpty())
        target =
            useWsdl ? defaultWsdlLocation(serviceOrigin) : defaultServiceAddress(serviceOrigin);

    std::unique_ptr<HttpRio> created;
    QObject *object = rio;
    if (!object) {
        created = std::make_unique<HttpRio>();
        object = created.get();
    }

    // Only an HttpRio gets timeouts, observer and address; any other object passed as rio is left
    // untouched and only asked for the interface.
    if (auto *http = qobject_cast<HttpRio *>(object)) {
        http->setTimeouts(timeouts);
        http->setExchangeObserver(observer);
        if (useWsdl) {
            http->setWsdlLocation(target);
            http->setService(QString::fromUtf16(quonNetServiceName));
            http->setPort(QString::fromUtf16(quonNetPortName));
        } else {
            http->setUrl(target);
        }
    }

    auto *service = dynamic_cast<WSQuonNetPortType *>(object);
    if (!service)
        return {}; // a proxy created here is destroyed by `created`
    if (created) {
        // Released only after the cast has succeeded, so the failed-cast return above still lets
        // created delete the new proxy.
        created.release();
        return std::shared_ptr<WSQuonNetPortType>(service);
    }
    // The caller's object: shared only in name, never deleted by us.
    return std::shared_ptr<WSQuonNetPortType>(service, [](WSQuonNetPortType *) {});
}
