#pragma once

#include "Profile.h"

#include <QByteArray>

#include <variant>
#include <vector>

// Settings kept in an INI file at a full path given by the owner. Every
// operation reads the file once; SyncString and SyncInt write back the value
// they return from that same read.
//
// A write-back that finds someone in the middle of changing the file is not
// dropped: the store remembers the key and its default, and RetryWriteBacks
// reads the file again and writes back what it reads then, as SyncString or
// SyncInt would, until the file holds it or may not be written. Nothing of the
// file is remembered, only which keys wait.
class CPrivateProfile : public CProfile {
public:
    CPrivateProfile() = default;

    // Also clears what a write ended half-way left beside the file.
    void SetFileName(const QString& fileName);
    const QString& GetFileName() const;

    int HasValue(const QString& section, const QString& key) override;
    QString GetString(const QString& section, const QString& key, const QString& defaultValue) override;
    void WriteString(const QString& section, const QString& key, const QString& value) override;
    QString SyncString(const QString& section, const QString& key, const QString& defaultValue) override;
    int GetInt(const QString& section, const QString& key, int defaultValue) override;
    void WriteInt(const QString& section, const QString& key, int value) override;
    int SyncInt(const QString& section, const QString& key, int defaultValue) override;

    // Retries the write-backs that wait; with none waiting it does nothing at
    // all, so the owner may call it at every timer tick.
    void RetryWriteBacks();

private:
    struct WriteBack {
        QString section;
        QString key;
        std::variant<QString, int> defaultValue;
    };

    void Note(WriteBack writeBack, bool waiting);

    QString m_strFileName;
    QByteArray m_systemPath; // the same path as the system spells it
    std::vector<WriteBack> m_waiting;
};
