#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private mosquitto broker on 127.0.0.1 and a free port, with its
// configuration and log in a temporary folder. It never touches port 1883.
class TempBroker {
public:
    TempBroker();   // starts the broker and waits until it accepts connections
    ~TempBroker();  // stops it

    quint16 Port() const { return m_port; }
    qint64 ProcessId() const { return m_process.processId(); }
    void Start();   // starts it again on the same port
    void Stop();

    // Everything the broker has logged so far, and a wait for a log line.
    QString Log() const;
    bool WaitForLog(const QString& text, int timeoutMs = 30000) const;

    // Writes an 8-bit settings file at `path`, as saved a minute ago, that
    // points the monitor at this broker; false when it cannot be written.
    bool WriteSettingsFile(const QString& path) const;

    // Publishes one message (QoS 1; empty is allowed) with mosquitto_pub and
    // waits until it is sent.
    void Publish(const QString& topic, const QByteArray& payload) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
