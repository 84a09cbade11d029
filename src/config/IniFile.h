#pragma once

#include "AtomicFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// An INI file read and written with the rules of the Windows profile functions, which the host
// program uses on its side:
// - section and key names match without regard to case;
// - a value is the text after the first "=", blanks trimmed, and quotes enclosing the whole
//   value dropped;
// - a section exists only when it holds at least one key;
// - when a section or key appears twice, the first one wins.
// The text is Windows-1252 (or UTF-8 when the file starts with a UTF-8 byte-order mark).
// Writes change only the lines they touch and keep every other byte of the file, its line
// endings included; save() replaces the file atomically, so it is never left half-written
// (unless only an in-place write can update it, see save()).
class IniFile
{
public:
    // Reads the whole file; a missing file (or a folder) reads as an empty one. Throws
    // FileReadError when a file is there but cannot be read.
    explicit IniFile(const QString &path);

    bool sectionExists(const QString &section) const;
    std::optional<QString> value(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    // An integer text: 0 is false, any other integer true; a text that is no integer (empty
    // included) or a missing key gives defaultValue. Integers are decimal with an optional sign,
    // or hexadecimal written $1F, 0x1F or 0X1F.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Sets the value in memory: replaces the first key of that name in place, or adds the key
    // after the last key of its section, or adds the section at the end of the file. Throws
    // FileWriteError, and changes nothing, when the value holds CR, LF or NUL.
    void writeString(const QString &section, const QString &key, const QString &value);
    // Whether a value can be written: it must stay on its own line. CR or LF would start new
    // lines (and sections) in the host's file, and the host's profile reader stops a value at
    // NUL. writeString() throws FileWriteError for one that cannot.
    static bool canHold(const QString &value);
    // Writes the text back to the file in one atomic replace; where the folder or a program
    // holding the file prevents that, writes it in place. Throws FileWriteError.
    void save() const;

    QByteArray bytes() const;

private:
    struct Line
    {
        QByteArray text;   // without its line ending
        QByteArray ending; // "\r\n", "\n", "\r" or empty for a last line without one
    };

    struct Located
    {
        qsizetype header = -1; // index of the section's header line
        qsizetype end = -1;    // index one past the section's last line
    };

    std::optional<Located> findSection(const QString &section) const;
    qsizetype findKey(const Located &where, const QString &key) const;
    std::optional<QString> keyName(const Line &line) const;
    QString decode(const QByteArray &bytes) const;
    QByteArray encode(const QString &text) const;
    QByteArray newLineEnding() const;

    QString path;
    QByteArray byteOrderMark;
    QList<Line> lines;
};
