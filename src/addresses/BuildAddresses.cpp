#include "BuildAddresses.h"

// The values come from the build (see the top-level CMakeLists.txt): the production sites for
// the module, the local substitute service for the end-to-end build.
QString serviceOrigin()
{
    return QStringLiteral(TAVREL_SERVICE_ORIGIN);
}
QString creationConfiguratorOrigin()
{
    return QStringLiteral(TAVREL_CREATION_CONFIGURATOR);
}
QString equipmentConfiguratorOrigin()
{
    return QStringLiteral(TAVREL_EQUIPMENT_CONFIGURATOR);
}
QString partitionConfiguratorOrigin()
{
    return QStringLiteral(TAVREL_PARTITION_CONFIGURATOR);
}
QString gatewayOrigin()
{
    return QStringLiteral(TAVREL_GATEWAY_ORIGIN);
}
