#pragma once

#include "SiteAddresses.h"

// Sites for tests that never reach them: the stand-in service answers instead.
inline SiteAddresses exampleSites()
{
    return {QStringLiteral("https://quonnet.example"), QStringLiteral("https://creation.example"),
            QStringLiteral("https://equipement.example"),
            QStringLiteral("https://cloisons.example"),
            QStringLiteral("https://passerelle.example")};
}
