/*
 * A later start connects to the runtime-folder socket and stops if answered; the running process
 * listens there and emits RestoreRequested for each batch of connections it drains.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace platform {

SingleInstance::SingleInstance(const QString& applicationName)
    : m_name(QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
                 .filePath(applicationName + QStringLiteral(".instance")))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
}

bool SingleInstance::NotifyRunning()
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    // A socket that is absent or left behind gives no connection within a second, which counts as
    // no running process.
    if (!socket.waitForConnected(1000))
        return false;
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::Listen()
{
    // A socket file left by a process that ended would make listen fail.
    QLocalServer::removeServer(m_name);
    m_server.listen(m_name);
}

void SingleInstance::OnNewConnection()
{
    // Connections carry no data; each one is only the request itself.
    while (QLocalSocket* socket = m_server.nextPendingConnection())
        socket->deleteLater();
    emit RestoreRequested();
}

} // namespace platform
