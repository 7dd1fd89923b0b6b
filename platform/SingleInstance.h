#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace platform {

// One running process per application and user. The running one listens on a
// local socket named after the application in the user's private runtime
// folder, out of other users' reach; a later start connects to it, which asks
// it to restore its window, and then ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& applicationName);

    // True when a running process answered; it has been asked to restore.
    bool NotifyRunning();
    // Makes this process the running one. A socket left behind by a process
    // that ended without closing it is replaced.
    void Listen();

signals:
    void RestoreRequested();

private:
    void OnNewConnection();

    QString m_name;
    QLocalServer m_server;
};

} // namespace platform
