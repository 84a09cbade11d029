/*
 * Turns a quote into the text of the host's lines file and then writes it. The quote lines are
 * written in the quote's own order, with the same eight elements in the same order for every line.
 */
#include "QuoteLinesFile.h"

#include "AtomicFile.h"
#include "AnsiCodePage.h"

#include <QStringList>

QByteArray quoteLinesFileBytes(const devis &quote)
{
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                      QStringLiteral("<tavrel>"), QStringLiteral("<lignes>")};
    const auto element = [](const QString &name, const QString &value) {
        // For example, element("quantite", "2") gives <quantite>2</quantite>.
        return QStringLiteral("<%1>").arg(name) + value + QStringLiteral("</%1>").arg(name);
    };
    for (const ligne &line : quote) {
        lines << QStringLiteral("<ligne>") << element(QStringLiteral("libelle"), line.libelle)
              << element(QStringLiteral("detail"), line.detail)
              << element(QStringLiteral("localisation"), line.localisation)
              << element(QStringLiteral("image"), line.image_b64)
              << element(QStringLiteral("prix_public"), line.prixpublic)
              << element(QStringLiteral("prix_ligne"), line.prixligne)
              << element(QStringLiteral("prix_ecotaxe"), line.ecotaxe)
              << element(QStringLiteral("quantite"), line.quantite) << QStringLiteral("</ligne>");
    }
    lines << QStringLiteral("</lignes>") << QStringLiteral("</tavrel>");

    const QString crlf = QStringLiteral("\r\n");
    // Each quote line adds ten text lines (ligne, eight elements, /ligne) to five fixed ones, so a
    // two-line quote gives 25 lines. The final crlf ends the last one too.
    return toWindows1252(lines.join(crlf) + crlf);
}

void WriteQuoteLinesFile(const devis &quote, const QString &path)
{
    const QByteArray bytes = quoteLinesFileBytes(quote);
    try {
        replaceFileAtomically(path, bytes);
    } catch (const FileWriteError &) {
        // The host notices the missing file; the retrieval goes on to the write-back.
    }
}
