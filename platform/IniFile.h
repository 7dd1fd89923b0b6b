#pragma once

#include <QString>

#include <memory>

namespace platform {

// An INI file as one read found it.
//
// A file that begins with FF FE is UTF-16LE; any other file is 8-bit text in
// the local encoding. Section and key names match without regard to ASCII
// case, blanks around names and values are ignored, lines that begin with ';'
// or '#' are comments, and the first of duplicate sections or keys counts.
// No value is kept from one IniFile to the next: each reads the file anew.
class IniFile {
public:
    // Reads the file at path, once.
    explicit IniFile(const QString& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // The key's value, or defaultValue when the file, the section or the key is
    // missing or the file cannot be read; a key with an empty value reads as
    // empty text.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;

    // defaultValue when the file, section or key is missing or the value is
    // empty; otherwise an optional sign and the leading decimal digits (0 when
    // there are none), clamped to the int range.
    int ReadInt(const QString& section, const QString& key, int defaultValue) const;

    // Gives the key the value, adding the key at the end of its section or the
    // section at the end of the file when missing, and puts the result in the
    // file's place. The new file is made from the bytes that this IniFile read:
    // it keeps their encoding and every other line byte for byte; a missing file
    // is created as UTF-16LE, beginning with FF FE. The file is replaced whole or
    // not at all (on a full disk the old one stays as it was), and the new one
    // keeps the old one's owner, group and mode as far as the process may set
    // them.
    //
    // Nothing is written, and nothing is reported, when the value is already
    // there; when the file cannot be read or written; when nobody has write
    // permission on it (root included); when it no longer holds the bytes read;
    // or when it changed less than 100 ms ago, unless that change was this
    // process's own write: whoever changed it may be in the middle of saving it,
    // and a later read and write finds it settled.
    void WriteString(const QString& section, const QString& key, const QString& value);

private:
    struct Reading;
    std::unique_ptr<Reading> m_reading;
};

} // namespace platform
