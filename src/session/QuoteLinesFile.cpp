#include "QuoteLinesFile.h"

#include "AnsiCodePage.h"

#include <utility>

namespace {

// The host's element for each value of a line, in the host's order (not the service's).
const std::pair<QByteArrayView, QByteArray ligne::*> hostElements[] = {
    {"libelle", &ligne::libelle},           {"detail", &ligne::detail},
    {"localisation", &ligne::localisation}, {"image", &ligne::image_b64},
    {"prix_public", &ligne::prixpublic},    {"prix_ligne", &ligne::prixligne},
    {"prix_ecotaxe", &ligne::ecotaxe},      {"quantite", &ligne::quantite},
};

constexpr QByteArrayView head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<tavrel>\r\n<lignes>\r\n";
constexpr QByteArrayView tail = "</lignes>\r\n</tavrel>\r\n";
constexpr QByteArrayView lineOpen = "<ligne>\r\n";
constexpr QByteArrayView lineClose = "</ligne>\r\n";

// A character takes no more bytes in the code page than in UTF-8, so the file's size is bounded
// before it is written: one allocation for a 40 MB quote.
qsizetype fileSize(const devis &quote)
{
    qsizetype size = head.size() + tail.size();
    for (const ligne &line : quote) {
        size += lineOpen.size() + lineClose.size();
        for (const auto &[name, member] : hostElements)
            size += 2 * name.size() + 7 + (line.*member).size(); // <name>value</name>\r\n
    }
    return size;
}

} // namespace

QByteArray quoteLinesFileBytes(const devis &quote)
{
    QByteArray out;
    out.reserve(fileSize(quote));
    out += head;
    for (const ligne &line : quote) {
        out += lineOpen;
        for (const auto &[name, member] : hostElements) {
            out += '<';
            out += name;
            out += '>';
            appendWindows1252(out, QUtf8StringView(line.*member));
            out += "</";
            out += name;
            out += ">\r\n";
        }
        out += lineClose;
    }
    out += tail;
    return out;
}
