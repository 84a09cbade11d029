/*
 * Holds the product families the host can ask for, each a code paired with the address of its web
 * configurator, and finds a row by its code. The constructor joins one of three site roots from
 * SiteAddresses with one of three page paths and a range name for each family. row() builds each
 * address so that its query ends in an empty sessionQuon parameter, and find() scans the rows in
 * the order they were listed.
 */
#include "FamilyTable.h"

namespace {

const QString smartform = QStringLiteral("/smartform/index2.php");
const QString threeD = QStringLiteral("/3d/index.php");
const QString configurateur = QStringLiteral("/configurateur/v2");

// For example, row("A6", creation, smartform, "placards") gives creation +
// "/smartform/index2.php?brand=T&range=placards&sessionQuon=". A null range leaves the range
// parameter out, so B0 gets "…/3d/index.php?brand=T&sessionQuon=".
FamilyRow row(const char *code, const QString &site, const QString &path, const char *range)
{
    QString query = QStringLiteral("brand=T&");
    if (range)
        query += QStringLiteral("range=") + QString::fromLatin1(range) + QStringLiteral("&");
    query += QStringLiteral("sessionQuon=");
    return {QString::fromLatin1(code), site + path + QStringLiteral("?") + query};
}

} // namespace

FamilyTable::FamilyTable(const SiteAddresses &sites)
{
    const QString &creation = sites.creationConfigurator;
    const QString &equipment = sites.equipmentConfigurator;
    const QString &partition = sites.partitionConfigurator;
    // The order only matters to find(), which returns the first row with a matching code. The
    // codes listed are distinct, and CF sits between B8 and B9.
    table = {
        row("A6", creation, smartform, "placards"),
        row("A7", creation, threeD, "dressing"),
        row("A8", equipment, configurateur, "amenagement"),
        row("A9", creation, threeD, "coulissantes"),
        row("B0", creation, threeD, nullptr),
        row("B1", equipment, configurateur, "tiroirs"),
        row("B2", equipment, configurateur, "etageres"),
        row("B3", equipment, configurateur, "penderies"),
        row("B4", creation, threeD, "verrieres"),
        row("B5", equipment, configurateur, "cuisine"),
        row("B6", partition, configurateur, "cloisons"),
        row("B7", equipment, configurateur, "salle-de-bain"),
        row("B8", equipment, configurateur, "bureau"),
        row("CF", equipment, configurateur, "rangements"),
        row("B9", equipment, configurateur, "chaussures"),
        row("C0", equipment, configurateur, "garage"),
        row("C1", equipment, configurateur, "buanderie"),
    };
}

const FamilyRow *FamilyTable::find(const QString &familyCode) const
{
    for (const FamilyRow &candidate : table) {
        if (candidate.code == familyCode)
            return &candidate;
    }
    return nullptr;
}
