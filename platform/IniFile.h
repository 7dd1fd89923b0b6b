#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// An INI file as one read found it.
//
// A file that begins with FF FE is UTF-16LE; any other file is 8-bit text in
// the local encoding. Section and key names match without regard to ASCII
// case, blanks around names and values are ignored, lines that begin with ';'
// or '#' are comments, and the first of duplicate sections or keys counts.
// No value is kept from one IniFile to the next: each reads the file anew.
// Only a regular file is read: anything else at the path (a FIFO, a device,
// a socket, a folder) reads as a missing file and is never written.
//
// A write puts its new file in place under a name of its own beside the file
// (beside the file that a symbolic link at the path leads to), the file's name
// followed by ".new" (Ostrela.ini.new); a process ended in the middle of a
// write leaves it there until the next write or RemoveLeftover().
class IniFile {
public:
    // Reads the file at path, once; the path as the system spells it
    // (QFile::encodeName).
    explicit IniFile(const QByteArray& path);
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

    enum class Outcome {
        Done,    // the file holds the value: written now, or already there
        Waiting, // someone is changing the file; a later read and write may do it
        Refused, // the file may not or cannot be written
    };

    // Gives the key the value, adding the key at the end of its section or the
    // section at the end of the file when missing, and puts the result in the
    // file's place. The new file is made from the bytes that this IniFile read:
    // it keeps their encoding and every other line byte for byte; a missing file
    // is created as UTF-16LE, beginning with FF FE. The file is replaced whole or
    // not at all (on a full disk the old one stays as it was), and the new one
    // keeps the old one's owner, group and mode as far as the process may set
    // them.
    //
    // Nothing is written when the value is already there (Done); when the file
    // cannot be read or written, or nobody has write permission on it, root
    // included (Refused); or while someone may be saving it (Waiting): another
    // process has it open for writing, it changed less than 100 ms ago (unless
    // that change was this process's own write), or it no longer is the file,
    // with the bytes, that was read. The last is checked once the new file has
    // taken the old one's place, and the old one is put back when it fails, so
    // that no save is replaced by a file made from what it replaced.
    Outcome WriteString(const QString& section, const QString& key, const QString& value);

    // Removes what a write ended half-way left beside the file at path.
    static void RemoveLeftover(const QByteArray& path);

private:
    struct Reading;
    std::unique_ptr<Reading> m_reading;
};

// Tests act through this at the moment a save must not be lost: the new file
// is written and about to take the old one's place.
void SetBeforeReplaceHook(std::function<void()> hook);

} // namespace platform
