#pragma once

#include <QString>

// Reads and writes named values in sections of an INI file.
//
// A file that begins with FF FE is UTF-16LE; any other file is 8-bit text in
// the local encoding. Section and key names match without regard to ASCII
// case, blanks around names and values are ignored, lines that begin with ';'
// or '#' are comments, and the first of duplicate sections or keys counts.
// Every call reads the file anew.
namespace platform {

// The key's value, or defaultValue when the file, the section or the key is
// missing; a key with an empty value reads as empty text.
QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue);

// defaultValue when the file, section or key is missing or the value is empty;
// otherwise an optional sign and the leading decimal digits (0 when there are
// none), clamped to the int range.
int ReadProfileInt(const QString& path, const QString& section, const QString& key, int defaultValue);

// Gives the key the value, adding the key at the end of its section or the
// section at the end of the file when missing; a missing file is created as
// 8-bit text. The file keeps its encoding and every other line byte for byte,
// and is replaced whole or not at all. Nothing is written when the value is
// already there, or when the file cannot be read or written; nothing is reported.
void WriteProfileString(const QString& path, const QString& section, const QString& key, const QString& value);

} // namespace platform
