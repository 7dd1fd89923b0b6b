#include "PrivateProfile.h"

#include "IniFile.h"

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
    const QString value = platform::IniFile(m_strFileName).ReadString(section, key, QString());
    return value.isEmpty() ? 0 : value.front().unicode();
}

QString CPrivateProfile::GetString(const QString& section, const QString& key, const QString& defaultValue)
{
    return platform::IniFile(m_strFileName).ReadString(section, key, defaultValue);
}

void CPrivateProfile::WriteString(const QString& section, const QString& key, const QString& value)
{
    platform::IniFile(m_strFileName).WriteString(section, key, value);
}

QString CPrivateProfile::SyncString(const QString& section, const QString& key, const QString& defaultValue)
{
    platform::IniFile file(m_strFileName);
    const QString val = file.ReadString(section, key, defaultValue);
    file.WriteString(section, key, val);
    return val;
}

int CPrivateProfile::GetInt(const QString& section, const QString& key, int defaultValue)
{
    return platform::IniFile(m_strFileName).ReadInt(section, key, defaultValue);
}

void CPrivateProfile::WriteInt(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

int CPrivateProfile::SyncInt(const QString& section, const QString& key, int defaultValue)
{
    platform::IniFile file(m_strFileName);
    const int value = file.ReadInt(section, key, defaultValue);
    file.WriteString(section, key, QString::number(value));
    return value;
}
