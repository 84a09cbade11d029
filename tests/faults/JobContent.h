#pragma once

#include "WSQuonNetPortType.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What a job prices: a new quote of a family, or a saved quote reopened, and the lines the
// fitter adds in the configurator. Their values carry what the lines file must keep exactly:
// accents, "&", quotes, "<", line breaks.
struct JobContent
{
    QString family;
    devis saved; // the quote reopened (the host's ModeInsert=0); none for a new quote
    devis added; // in the configurator
};

inline const QList<JobContent> &jobContents()
{
    static const QList<JobContent> contents{
        {QStringLiteral("A7"),
         {},
         {ligne{"Façade chêne & noyer", "", "Cuisine", "", "120.50", "2", "0.40", ""},
          ligne{"Étagère réglable", "Mélaminé\nblanc", "", "", "35.00", "4", "", ""}}},
        {QStringLiteral("B0"),
         {},
         {ligne{"Porte « coulissante » <verre>", "H 2500 \"sur mesure\"", "Entrée", "", "489.90",
                "1", "1.20", "489.90"}}},
        {QStringLiteral("A7"),
         {ligne{"Caisson 60", "Blanc", "Chambre", "", "89.00", "3", "0.20", "267.00"},
          ligne{"Tiroir", "", "", "", "42.10", "2", "", "84.20"}},
         {ligne{"Poignée laiton", "", "Chambre", "", "6.50", "6", "", ""}}},
    };
    return contents;
}

// The host's configuration for a job, Windows-1252 text with bytes of its own around the
// record the module writes back: a comment, a key of the module's section it does not write.
// updateUrl and quoteKey name the saved quote when the content has one.
inline QByteArray hostIni(const JobContent &content, const QString &updateUrl = {},
                          const QString &quoteKey = {})
{
    QByteArray ini = "; pr\xe9par\xe9 par l'h\xf4te\r\n[General]\r\nVersion=3\r\nModeInsert=" +
                     QByteArray(content.saved.isEmpty() ? "1" : "0") +
                     "\r\n[Utilisateur]\r\nIdentifiant=u42\r\nCodeArtisan=ART7\r\n"
                     "[Session]\r\nAuthKey=SAVED-K\r\nSession=SAVED-S\r\nAutre=garde\r\n"
                     "[Configurateur]\r\nFamille=" +
                     content.family.toLatin1() + "\r\n";
    if (!content.saved.isEmpty())
        ini +=
            "[Update]\r\nUrl=" + updateUrl.toUtf8() + "\r\nCleDevis=" + quoteKey.toUtf8() + "\r\n";
    return ini + "; fin\r\n";
}
