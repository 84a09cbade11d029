#include "IniFile.h"

#include "AnsiCodePage.h"
#include "SystemError.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QByteArray utf8ByteOrderMark("\xEF\xBB\xBF");

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmedBlanks(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// "[Name]" with blanks allowed around; returns the name, or nothing for any other line.
std::optional<QByteArray> sectionHeaderName(const QByteArray &line)
{
    const QByteArray trimmed = trimmedBlanks(line);
    if (!trimmed.startsWith('['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return trimmedBlanks(trimmed.mid(1, close - 1));
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isAsciiSpace(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int digit = 99;
    if (u >= u'0' && u <= u'9')
        digit = u - u'0';
    else if (u >= u'a' && u <= u'f')
        digit = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        digit = u - u'A' + 10;
    return digit < base ? digit : -1;
}

// The integer reading the host's side uses for its flags: decimal digits with an optional sign,
// or hexadecimal digits after "$", "0x" or "0X"; ASCII white space around is ignored, anything
// else makes the text no integer. Only whether the value is zero matters to a flag, so the
// digits are not added up (a long run of digits cannot overflow into a wrong answer).
std::optional<bool> integerIsZero(QStringView text)
{
    while (!text.isEmpty() && isAsciiSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isAsciiSpace(text.back()))
        text.chop(1);
    int base = 10;
    if (text.startsWith(u'$')) {
        base = 16;
        text = text.sliced(1);
    } else if (text.startsWith(u"0x") || text.startsWith(u"0X")) {
        base = 16;
        text = text.sliced(2);
    } else if (text.startsWith(u'+') || text.startsWith(u'-')) {
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    bool zero = true;
    for (const QChar c : text) {
        const int digit = digitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        zero = zero && digit == 0;
    }
    return zero;
}

} // namespace

bool IniFile::canHold(const QString &value)
{
    return !value.contains(u'\r') && !value.contains(u'\n') && !value.contains(QChar(0));
}

IniFile::IniFile(const QString &path) : path(path)
{
    // Nothing to read at the path (no file, or a folder): an empty file, which save() creates.
    // A file that is there but cannot be read must not pass for an empty one: saving over it
    // would wipe the host's configuration.
    if (!QFileInfo(path).isFile())
        return;
    QFile file(path);
    clearLastSystemError();
    if (!file.open(QIODevice::ReadOnly))
        throw FileReadError(path, failureReason(path, FileFailure::last(file)));
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileReadError(path, failureReason(path, FileFailure::last(file)));
    if (content.startsWith(utf8ByteOrderMark)) {
        byteOrderMark = utf8ByteOrderMark;
        content.remove(0, utf8ByteOrderMark.size());
    }

    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype stop = start;
        while (stop < content.size() && content.at(stop) != '\n' && content.at(stop) != '\r')
            ++stop;
        qsizetype next = stop;
        if (next < content.size() && content.at(next) == '\r')
            ++next;
        if (next < content.size() && content.at(next) == '\n')
            ++next;
        lines.append({content.mid(start, stop - start), content.mid(stop, next - stop)});
        start = next;
    }
}

QString IniFile::decode(const QByteArray &bytes) const
{
    return byteOrderMark.isEmpty() ? fromWindows1252(bytes) : QString::fromUtf8(bytes);
}

QByteArray IniFile::encode(const QString &text) const
{
    return byteOrderMark.isEmpty() ? toWindows1252(text) : text.toUtf8();
}

std::optional<QString> IniFile::keyName(const Line &line) const
{
    const qsizetype equals = line.text.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    const QByteArray name = trimmedBlanks(line.text.left(equals));
    if (name.isEmpty() || name.startsWith(';'))
        return std::nullopt;
    return decode(name);
}

std::optional<IniFile::Located> IniFile::findSection(const QString &section) const
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionHeaderName(lines.at(i).text);
        if (!name || !sameName(decode(*name), section))
            continue;
        Located where{i, i + 1};
        while (where.end < lines.size() && !sectionHeaderName(lines.at(where.end).text))
            ++where.end;
        return where;
    }
    return std::nullopt;
}

qsizetype IniFile::findKey(const Located &where, const QString &key) const
{
    for (qsizetype i = where.header + 1; i < where.end; ++i) {
        const auto name = keyName(lines.at(i));
        if (name && sameName(*name, key))
            return i;
    }
    return -1;
}

bool IniFile::sectionExists(const QString &section) const
{
    const auto where = findSection(section);
    if (!where)
        return false;
    for (qsizetype i = where->header + 1; i < where->end; ++i) {
        if (keyName(lines.at(i)))
            return true;
    }
    return false;
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const auto where = findSection(section);
    if (!where)
        return std::nullopt;
    const qsizetype index = findKey(*where, key);
    if (index < 0)
        return std::nullopt;
    const QByteArray &text = lines.at(index).text;
    QByteArray raw = trimmedBlanks(text.mid(text.indexOf('=') + 1));
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.mid(1, raw.size() - 2);
    return decode(raw);
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    const auto text = value(section, key);
    if (!text)
        return defaultValue;
    const auto zero = integerIsZero(*text);
    return zero ? !*zero : defaultValue;
}

QByteArray IniFile::newLineEnding() const
{
    for (const Line &line : lines) {
        if (!line.ending.isEmpty())
            return line.ending;
    }
    return QByteArrayLiteral("\r\n");
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (!canHold(value)) {
        throw FileWriteError(
            path, QStringLiteral("la valeur de %1/%2 contient un saut de ligne ou un caractère nul")
                      .arg(section, key));
    }
    const QByteArray ending = newLineEnding();
    auto where = findSection(section);
    if (!where) {
        if (!lines.isEmpty() && lines.last().ending.isEmpty())
            lines.last().ending = ending;
        lines.append({"[" + encode(section) + "]", ending});
        where = Located{lines.size() - 1, lines.size()};
    }

    const qsizetype index = findKey(*where, key);
    if (index >= 0) {
        Line &line = lines[index];
        // Keep the key as the file spells it; only the value changes.
        line.text = trimmedBlanks(line.text.left(line.text.indexOf('='))) + '=' + encode(value);
        return;
    }

    qsizetype insertAt = where->header + 1;
    for (qsizetype i = where->header + 1; i < where->end; ++i) {
        if (!trimmedBlanks(lines.at(i).text).isEmpty())
            insertAt = i + 1;
    }
    if (lines.at(insertAt - 1).ending.isEmpty())
        lines[insertAt - 1].ending = ending;
    lines.insert(insertAt, {encode(key) + '=' + encode(value), ending});
}

QByteArray IniFile::bytes() const
{
    QByteArray content = byteOrderMark;
    for (const Line &line : lines)
        content += line.text + line.ending;
    return content;
}

void IniFile::save() const
{
    // The host's file often sits in a folder the fitter may not create files in, or is held open
    // by the host: an updated file is worth more there than the all-or-nothing guarantee.
    replaceFileAtomically(path, bytes(), WhenReplaceBlocked::WriteInPlace);
}
