#include "Windows1252Table.h"

#include <algorithm>
#include <array>

namespace {

// What the bytes 0x80-0x9F stand for; the undefined ones stand for themselves.
constexpr std::array<char16_t, 32> upperControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};

constexpr std::array<char16_t, 256> makeDecodeTable()
{
    std::array<char16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte)
        table[byte] = char16_t(byte);
    for (unsigned i = 0; i < upperControlRange.size(); ++i)
        table[0x80 + i] = upperControlRange[i];
    return table;
}

constexpr auto decodeTable = makeDecodeTable();

// The byte of each character below U+0100: the character itself, except in 0x80-0x9F where
// only the five undefined bytes stand for themselves and the other C1 controls have no byte.
constexpr std::array<char, 256> makeLowEncodeTable()
{
    std::array<char, 256> table{};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = char(c);
    for (unsigned c = 0x80; c < 0xA0; ++c)
        table[c] = '?';
    for (unsigned i = 0; i < upperControlRange.size(); ++i) {
        if (upperControlRange[i] < 0x100)
            table[upperControlRange[i]] = char(0x80 + i);
    }
    return table;
}

constexpr auto lowEncodeTable = makeLowEncodeTable();

// The characters above U+00FF that the code page holds, sorted for a binary search: five
// comparisons at most, and none for the characters below U+0100 that make most texts.
struct HighCharacter
{
    char16_t character;
    char byte;
};

constexpr std::size_t highCharacterCount()
{
    std::size_t count = 0;
    for (const char16_t c : upperControlRange)
        count += c >= 0x100 ? 1 : 0;
    return count;
}

constexpr std::array<HighCharacter, highCharacterCount()> makeHighCharacterTable()
{
    std::array<HighCharacter, highCharacterCount()> table{};
    std::size_t next = 0;
    for (unsigned i = 0; i < upperControlRange.size(); ++i) {
        if (upperControlRange[i] >= 0x100)
            table[next++] = {upperControlRange[i], char(0x80 + i)};
    }
    std::sort(table.begin(), table.end(),
              [](HighCharacter a, HighCharacter b) { return a.character < b.character; });
    return table;
}

constexpr auto highCharacterTable = makeHighCharacterTable();

char highCharacterByte(char16_t c)
{
    const auto found = std::lower_bound(
        highCharacterTable.begin(), highCharacterTable.end(), c,
        [](HighCharacter entry, char16_t wanted) { return entry.character < wanted; });
    return found != highCharacterTable.end() && found->character == c ? found->byte : '?';
}

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

void appendWindows1252ByTable(QByteArray &out, QStringView text)
{
    // One byte per UTF-16 unit at most: size the buffer once and shrink it at the end.
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *const begin = out.data() + start;
    char *write = begin;
    const char16_t *read = text.utf16();
    const char16_t *const end = read + text.size();
    while (read != end) {
        const char16_t c = *read++;
        if (c < 0x100) {
            *write++ = lowEncodeTable[c];
        } else {
            *write++ = highCharacterByte(c);
            if (isHighSurrogate(c) && read != end && isLowSurrogate(*read))
                ++read; // the pair is one character outside the code page
        }
    }
    out.truncate(start + (write - begin));
}

QString fromWindows1252ByTable(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *write = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes)
        *write++ = decodeTable[static_cast<unsigned char>(byte)];
    return text;
}
