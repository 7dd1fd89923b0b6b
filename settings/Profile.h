#pragma once

#include <QString>

// Named text and integer settings in sections. An owner holds its store by
// value and never destroys it through this interface.
class CProfile {
public:
    virtual int HasValue(const QString& section, const QString& key) = 0;
    virtual QString GetString(const QString& section, const QString& key, const QString& defaultValue) = 0;
    virtual void WriteString(const QString& section, const QString& key, const QString& value) = 0;
    virtual QString SyncString(const QString& section, const QString& key, const QString& defaultValue) = 0;
    virtual int GetInt(const QString& section, const QString& key, int defaultValue) = 0;
    virtual void WriteInt(const QString& section, const QString& key, int value) = 0;
    virtual int SyncInt(const QString& section, const QString& key, int defaultValue) = 0;

protected:
    ~CProfile() = default;
};
