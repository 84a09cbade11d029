/*
 * Builds, once, the table of product families with their pictures and configurator addresses, and
 * looks a family up by code. Each address joins a configurator origin, a page path and a query of
 * brand, an optional range, and an empty sessionQuon parameter that always comes last.
 */
#include "FamilyTable.h"

#include "BuildAddresses.h"

namespace {

const QString smartform = QStringLiteral("/smartform/index2.php");
const QString threeD = QStringLiteral("/3d/index.php");
const QString configurateur = QStringLiteral("/configurateur/v2");

// Worked: row("A6", creation, smartform, "placards") gives picture "imgFamilleA6" and the address
// creation + "/smartform/index2.php?brand=T&range=placards&sessionQuon="; a null range leaves
// "range=" out entirely.
FamilyRow row(const char *code, const QString &site, const QString &path, const char *range)
{
    const QString familyCode = QString::fromLatin1(code);
    QString query = QStringLiteral("brand=T&");
    if (range)
        query += QStringLiteral("range=") + QString::fromLatin1(range) + QStringLiteral("&");
    query += QStringLiteral("sessionQuon=");
    return {familyCode, QStringLiteral("imgFamille") + familyCode,
            site + path + QStringLiteral("?") + query};
}

} // namespace

const QList<FamilyRow> &FamilyTable()
{
    // The origins are read on every call, but the static table is built only on the first, so
    // later calls keep the origins seen then.
    const QString creation = creationConfiguratorOrigin();
    const QString equipment = equipmentConfiguratorOrigin();
    const QString partition = partitionConfiguratorOrigin();
    static const QList<FamilyRow> table{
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
    return table;
}

const FamilyRow *findFamily(const QString &familyCode)
{
    for (const FamilyRow &candidate : FamilyTable()) {
        // Exact match; the returned pointer stays valid because it points into the static table,
        // which is never changed.
        if (candidate.code == familyCode)
            return &candidate;
    }
    return nullptr;
}
