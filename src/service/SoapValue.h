#pragma once

#include <QList>
#include <QString>

// One element of a SOAP response, with href references already replaced by what they point
// at. Names are local names (prefixes dropped), so the reader accepts any prefix choice.
struct SoapValue
{
    QString name;
    QString text;     // the element's own character data
    bool nil = false; // xsi:nil="true"
    QList<SoapValue> children;

    // First child with that local name, or nullptr.
    const SoapValue *child(QStringView childName) const
    {
        for (const SoapValue &c : children) {
            if (c.name == childName)
                return &c;
        }
        return nullptr;
    }
};
