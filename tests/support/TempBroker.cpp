/*
 * Runs a throwaway mosquitto broker for tests. The constructor picks a loopback port, writes a
 * configuration into the temporary folder and calls Start, which launches the broker and polls the
 * port until it accepts connections. Stop and Start can be called in turn to restart it on the
 * same port and files. Log and WaitForLog reread the broker's log file, and Publish sends messages
 * through a separate mosquitto_pub process.
 */
#include "TempBroker.h"

#include "ChildProcess.h"
#include "SavedFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// Listening on port 0 makes the system choose an unused port; the probe closes on return, leaving
// that port for the broker.
quint16 FreeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free loopback port");
    return probe.serverPort();
}

bool Accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

QString CurrentUser()
{
    // getpwuid returns null when the uid has no entry, and the name then falls back to root.
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("root");
}

} // namespace

TempBroker::TempBroker()
    : m_port(FreeLoopbackPort())
{
    QFile config(m_dir.filePath("mosquitto.conf"));
    if (!config.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the broker configuration");
    config.write(QStringLiteral("listener %1 127.0.0.1\n"
                                "allow_anonymous true\n"
                                "persistence false\n"
                                "user %2\n"
                                "log_dest file %3\n"
                                "log_type all\n"
                                "connection_messages true\n")
                     .arg(m_port)
                     .arg(CurrentUser(), m_dir.filePath("mosquitto.log"))
                     .toLocal8Bit());
    config.close();
    // Its output goes to a file: ctest waits for the end of a test's output,
    // which a broker holding it open would put off.
    EndWithThisProcess(m_process);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Append keeps output from earlier runs when Start is called again, and Start quotes this file
    // when the broker fails.
    m_process.setStandardOutputFile(m_dir.filePath("mosquitto.out"), QIODevice::Append);
    Start();
}

TempBroker::~TempBroker()
{
    Stop();
}

void TempBroker::Start()
{
    m_process.start("mosquitto", {"-c", m_dir.filePath("mosquitto.conf")});
    if (!m_process.waitForStarted(30000))
        throw std::runtime_error("mosquitto did not start; is it installed?");
    const QDeadlineTimer deadline(30000);
    // Polls every 20 ms until a connection succeeds, giving up after 30 s or as soon as the
    // process exits.
    while (!Accepts(m_port)) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
            QFile output(m_dir.filePath("mosquitto.out"));
            output.open(QIODevice::ReadOnly);
            throw std::runtime_error("mosquitto did not accept connections: " + output.readAll().toStdString());
        }
        QThread::msleep(20);
    }
}

void TempBroker::Stop()
{
    // Returning early makes a second Stop harmless, so the destructor can call it unconditionally.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString TempBroker::Log() const
{
    QFile log(m_dir.filePath("mosquitto.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll());
}

bool TempBroker::WaitForLog(const QString& text, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // Rereads the whole log each round; processEvents lets Qt objects in this thread keep working
    // during the wait.
    while (!Log().contains(text)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

bool TempBroker::WriteSettingsFile(const QString& path) const
{
    return WriteSavedFile(path, QStringLiteral("[RobotMqttService]\r\nport=%1\r\n").arg(m_port).toLatin1());
}

void TempBroker::Publish(const QString& topic, const QByteArray& payload) const
{
    QProcess pub;
    EndWithThisProcess(pub);
    pub.setProcessChannelMode(QProcess::ForwardedChannels);
    // mosquitto_pub refuses empty input on stdin; -n sends the empty payload.
    pub.start("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(m_port), "-q", "1",
                                "-t", topic, payload.isEmpty() ? "-n" : "-s"});
    if (!pub.waitForStarted(5000))
        throw std::runtime_error("mosquitto_pub did not start; is it installed?");
    // With -s the payload is read from stdin, and closing the write channel gives mosquitto_pub
    // the end of input it needs to send and exit.
    pub.write(payload);
    pub.closeWriteChannel();
    if (!pub.waitForFinished(10000) || pub.exitCode() != 0)
        throw std::runtime_error("mosquitto_pub failed");
}
