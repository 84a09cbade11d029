#pragma once

#include <QString>

// The sites the module talks to. They are fixed when the module is built and nothing at run
// time changes them. Each is a scheme and host (and port), without a trailing "/".
QString serviceOrigin(); // the quote web service
QString creationConfiguratorOrigin();
QString equipmentConfiguratorOrigin();
QString partitionConfiguratorOrigin();
QString gatewayOrigin(); // the host program's gateway page
