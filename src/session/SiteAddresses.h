#pragma once

#include <QString>
#include <optional>

// The sites the module talks to. They are fixed when the module is built (main gathers them from
// the build's definitions) and nothing at run time changes them. Each is a scheme and host, and
// a port where needed, without a trailing "/".
struct SiteAddresses
{
    QString service; // the quote web service
    QString creationConfigurator;
    QString equipmentConfigurator;
    QString partitionConfigurator;
    QString gateway; // the host program's gateway page

    // What is wrong with the first address that is not an http(s) origin, or nothing.
    std::optional<QString> problem() const;
};
