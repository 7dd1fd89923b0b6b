#pragma once

#include "ListBox.h"
#include "OstrelaDlg.h"
#include "TempBroker.h"

#include <QByteArray>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The main window against a broker of its own: the settings folder is a
// temporary one, given on the command line, whose Ostrela.ini names the
// broker's port before the window starts.
class MonitorFixture {
public:
    // `ini` is the settings file's content; %1 stands for the broker's port.
    explicit MonitorFixture(const QString& ini = QStringLiteral("[RobotMqttService]\r\nport=%1\r\n"),
                            bool utf16 = false);

    // Shows the window and waits until it has subscribed.
    void Start();
    void Publish(const QByteArray& payload, const QString& topic = QStringLiteral("server/sendMessage"));

    QLabel* Label(int id) const;
    platform::ListBox* List(int id) const;
    QStringList Lines(int id) const;
    QString IniPath() const;

    TempBroker broker;
    QTemporaryDir dir;
    std::unique_ptr<COstrelaDlg> dlg;
};

// A "server/sendMessage" document with the three required header members.
QByteArray Request(const QString& title, const QString& content);
