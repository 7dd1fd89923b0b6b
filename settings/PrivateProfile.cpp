#include "PrivateProfile.h"

#include "IniFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A settings file that the store makes is UTF-16LE from its first byte.
void CreateWithUtf16Mark(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.write("\xFF\xFE", 2);
}

} // namespace

void CPrivateProfile::SetFileName(const QString& fileName)
{
    m_strFileName = fileName;
}

const QString& CPrivateProfile::GetFileName() const
{
    return m_strFileName;
}

int CPrivateProfile::HasValue(const QString& section, const QString& key)
{
    const QString value = platform::ReadProfileString(m_strFileName, section, key, QString());
    return value.isEmpty() ? 0 : value.front().unicode();
}

QString CPrivateProfile::GetString(const QString& section, const QString& key, const QString& defaultValue)
{
    return platform::ReadProfileString(m_strFileName, section, key, defaultValue);
}

void CPrivateProfile::WriteString(const QString& section, const QString& key, const QString& value)
{
    if (!QFileInfo::exists(m_strFileName))
        CreateWithUtf16Mark(m_strFileName);
    platform::WriteProfileString(m_strFileName, section, key, value);
}

QString CPrivateProfile::SyncString(const QString& section, const QString& key, const QString& defaultValue)
{
    const QString val = GetString(section, key, defaultValue);
    WriteString(section, key, val);
    return val;
}

int CPrivateProfile::GetInt(const QString& section, const QString& key, int defaultValue)
{
    return platform::ReadProfileInt(m_strFileName, section, key, defaultValue);
}

void CPrivateProfile::WriteInt(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

int CPrivateProfile::SyncInt(const QString& section, const QString& key, int defaultValue)
{
    const int value = GetInt(section, key, defaultValue);
    WriteInt(section, key, value);
    return value;
}
