/*
 * Implements the INI-backed settings store: every call opens a fresh IniFile on the system
 * spelling of the path and reads or writes one key. The Sync calls read a value, falling back on
 * its default, and write it straight back, then report the write's outcome to Note. Note keeps the
 * list of keys whose write-back found the file busy. RetryWriteBacks replays those keys through
 * the same Sync calls, and each of them updates or drops its own entry.
 */
#include "PrivateProfile.h"

#include "IniFile.h"

#include <QFile>

#include <algorithm>

void CPrivateProfile::SetFileName(const QString& fileName)
{
    m_strFileName = fileName;
    // QFile::encodeName gives the path in the file system's own encoding, which is the form
    // IniFile takes.
    m_systemPath = QFile::encodeName(fileName);
    // Waiting write-backs belong to the previous file, so they are dropped.
    m_waiting.clear();
    platform::IniFile::RemoveLeftover(m_systemPath);
}

const QString& CPrivateProfile::GetFileName() const
{
    return m_strFileName;
}

int CPrivateProfile::HasValue(const QString& section, const QString& key)
{
    const QString value = platform::IniFile(m_systemPath).ReadString(section, key, QString());
    // Returns the first character's UTF-16 code, not a length: "yes" gives 121, and an empty or
    // absent value gives 0.
    return value.isEmpty() ? 0 : value.front().unicode();
}

QString CPrivateProfile::GetString(const QString& section, const QString& key, const QString& defaultValue)
{
    return platform::IniFile(m_systemPath).ReadString(section, key, defaultValue);
}

void CPrivateProfile::WriteString(const QString& section, const QString& key, const QString& value)
{
    platform::IniFile(m_systemPath).WriteString(section, key, value);
}

QString CPrivateProfile::SyncString(const QString& section, const QString& key, const QString& defaultValue)
{
    platform::IniFile file(m_systemPath);
    const QString val = file.ReadString(section, key, defaultValue);
    const auto outcome = file.WriteString(section, key, val);
    // The default is remembered, not the value read, so a retry reads the file afresh and writes
    // back whatever it holds by then.
    Note({section, key, defaultValue}, outcome == platform::IniFile::Outcome::Waiting);
    return val;
}

int CPrivateProfile::GetInt(const QString& section, const QString& key, int defaultValue)
{
    return platform::IniFile(m_systemPath).ReadInt(section, key, defaultValue);
}

void CPrivateProfile::WriteInt(const QString& section, const QString& key, int value)
{
    // QString::number gives decimal text, e.g. -5 writes "-5".
    WriteString(section, key, QString::number(value));
}

int CPrivateProfile::SyncInt(const QString& section, const QString& key, int defaultValue)
{
    platform::IniFile file(m_systemPath);
    const int value = file.ReadInt(section, key, defaultValue);
    const auto outcome = file.WriteString(section, key, QString::number(value));
    Note({section, key, defaultValue}, outcome == platform::IniFile::Outcome::Waiting);
    return value;
}

void CPrivateProfile::RetryWriteBacks()
{
    // The loop runs over a copy, because each Sync call goes through Note, which replaces or
    // erases entries of m_waiting.
    const std::vector<WriteBack> waiting = m_waiting;
    for (const WriteBack& writeBack : waiting) {
        // The variant's kind tells which Sync call noted the entry, and so which one to repeat.
        if (const int* number = std::get_if<int>(&writeBack.defaultValue))
            SyncInt(writeBack.section, writeBack.key, *number);
        else
            SyncString(writeBack.section, writeBack.key, std::get<QString>(writeBack.defaultValue));
    }
}

void CPrivateProfile::Note(WriteBack writeBack, bool waiting)
{
    // Entries match by section and key alone, so there is at most one entry per key.
    const auto same = std::find_if(m_waiting.begin(), m_waiting.end(), [&writeBack](const WriteBack& other) {
        return other.section == writeBack.section && other.key == writeBack.key;
    });
    // Four cases: still waiting replaces the entry with the newer default, now settled erases it,
    // newly waiting appends it, and settled with no entry does nothing.
    if (same != m_waiting.end() && waiting)
        *same = std::move(writeBack);
    else if (same != m_waiting.end())
        m_waiting.erase(same);
    else if (waiting)
        m_waiting.push_back(std::move(writeBack));
}
