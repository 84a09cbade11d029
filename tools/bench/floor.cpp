// The parse floor: the least work that turns a GetDevisDetail response file into the host's
// lines file, with pugixml and the standard library only. It reads the file, parses it in place,
// walks the lines of the response's array and writes the same bytes the module writes (values
// as received, Windows-1252, CR LF), streamed to a temporary file that then replaces the lines
// file (sync, rename) as the module's does. It handles the inline arrays of the substitute
// service's answers, not references.
//   bench_floor RESPONSE_FILE LINES_FILE
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

std::string_view localName(const char *name)
{
    const char *colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

pugi::xml_node child(pugi::xml_node parent, std::string_view name)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && (name.empty() || localName(c.name()) == name))
            return c;
    }
    return {};
}

bool isNil(pugi::xml_node node)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (localName(a.name()) == "nil")
            return std::string_view(a.value()) == "true" || std::string_view(a.value()) == "1";
    }
    return false;
}

// Windows-1252 of the code points 0x80-0x9F's range: U+20AC -> 0x80 and so on.
unsigned char windows1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    static constexpr char16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int i = 0; i < 32; ++i) {
        if (high[i] != 0 && high[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    }
    return '?';
}

// ASCII, most of a quote, goes out in runs: a call per character would make the floor twice as
// slow as it need be, and flatter every client measured against it.
void appendWindows1252(FILE *out, const char *utf8)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    while (*p) {
        const unsigned char *const ascii = p;
        while (*p && *p < 0x80)
            ++p;
        std::fwrite(ascii, 1, size_t(p - ascii), out);
        if (!*p)
            break;
        char32_t c = *p;
        int more = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c &= more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07;
        ++p;
        for (; more > 0 && (*p & 0xC0) == 0x80; --more, ++p)
            c = (c << 6) | (*p & 0x3F);
        std::putc(windows1252(c), out);
    }
}

void appendValue(FILE *out, pugi::xml_node item, std::string_view field)
{
    const pugi::xml_node value = child(item, field);
    if (!value || isNil(value))
        return;
    for (pugi::xml_node c = value.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            appendWindows1252(out, c.value());
    }
}

bool readFile(const char *path, std::vector<char> &bytes)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    const bool ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    return ok;
}

void put(FILE *out, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), out);
}

bool commit(FILE *f, const std::string &temporary, const std::string &path)
{
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("usage: bench_floor RESPONSE_FILE LINES_FILE\n", stderr);
        return 2;
    }
    std::vector<char> response;
    if (!readFile(argv[1], response))
        return 1;
    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(response.data(), response.size(), pugi::parse_default,
                                 pugi::encoding_utf8))
        return 1;
    const pugi::xml_node body = child(doc.document_element(), "Body");
    const pugi::xml_node answer = child(body, "");
    pugi::xml_node array = child(answer, "return");
    if (!array)
        array = child(answer, "");

    static constexpr std::string_view fields[][2] = {
        {"libelle", "libelle"},           {"detail", "detail"},
        {"localisation", "localisation"}, {"image", "image_b64"},
        {"prix_public", "prixpublic"},    {"prix_ligne", "prixligne"},
        {"prix_ecotaxe", "ecotaxe"},      {"quantite", "quantite"}};
    const std::string path = argv[2];
    const std::string temporary = path + ".floor-tmp";
    FILE *out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        return 1;
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    put(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<tavrel>\r\n<lignes>\r\n");
    for (pugi::xml_node item = child(array, ""); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element || isNil(item))
            continue;
        put(out, "<ligne>\r\n");
        for (const auto &[element, field] : fields) {
            put(out, "<");
            put(out, element);
            put(out, ">");
            appendValue(out, item, field);
            put(out, "</");
            put(out, element);
            put(out, ">\r\n");
        }
        put(out, "</ligne>\r\n");
    }
    put(out, "</lignes>\r\n</tavrel>\r\n");
    return commit(out, temporary, path) ? 0 : 1;
}
