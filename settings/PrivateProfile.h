#pragma once

#include "Profile.h"

// Settings kept in an INI file at a full path given by the owner. Every
// operation reads the file once; SyncString and SyncInt write back the value
// they return from that same read.
class CPrivateProfile : public CProfile {
public:
    CPrivateProfile() = default;

    void SetFileName(const QString& fileName);
    const QString& GetFileName() const;

    int HasValue(const QString& section, const QString& key) override;
    QString GetString(const QString& section, const QString& key, const QString& defaultValue) override;
    void WriteString(const QString& section, const QString& key, const QString& value) override;
    QString SyncString(const QString& section, const QString& key, const QString& defaultValue) override;
    int GetInt(const QString& section, const QString& key, int defaultValue) override;
    void WriteInt(const QString& section, const QString& key, int value) override;
    int SyncInt(const QString& section, const QString& key, int defaultValue) override;

private:
    QString m_strFileName;
};
