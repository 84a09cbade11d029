#pragma once

#include <QList>
#include <QString>

// One product family the host can ask for: its two-character code, the range picture shown in
// the window and the address of its web configurator, which ends in "sessionQuon=" so that the
// one-time web login can be appended.
struct FamilyRow
{
    QString code;
    QString picture; // object name of the picture, e.g. "imgFamilleA6"
    QString address;
};

// The seventeen families in lookup order.
const QList<FamilyRow> &FamilyTable();

// The first row whose code equals familyCode exactly (case-sensitive, no trimming), or null.
const FamilyRow *findFamily(const QString &familyCode);
