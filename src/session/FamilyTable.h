#pragma once

#include "SiteAddresses.h"

#include <QList>
#include <QString>

// One product family the host can ask for: its two-character code, which also names its range
// picture, and the address of its web configurator, which ends in "sessionQuon=" so that the
// one-time web login can be appended.
struct FamilyRow
{
    QString code;
    QString address;
};

// The seventeen families in lookup order, on the configurator sites of this build.
class FamilyTable
{
public:
    explicit FamilyTable(const SiteAddresses &sites);

    const QList<FamilyRow> &rows() const { return table; }
    // The first row whose code equals familyCode exactly (case-sensitive, no trimming), or null.
    const FamilyRow *find(const QString &familyCode) const;

private:
    QList<FamilyRow> table;
};
