/*
 * Runs the application as main() would, with a settings folder as its one argument, and checks
 * from inside its event loop that hiding the window into the tray does not end the run. A timer
 * drives a fixed sequence of steps on the running window and records each one in a list, which is
 * compared once InitInstance returns. A second case starts the program as a child process while
 * its settings file is still being appended to. It then waits for the default "ip" to be written
 * into that file.
 */
#include "ChildProcess.h"
#include "OstrelaApp.h"
#include "OstrelaDlg.h"
#include "TempBroker.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

// The application's run, as main() starts it: its window hidden into the
// tray and shown again goes on running; "종료" ends the run.
class AppRunTest : public QObject {
    Q_OBJECT

public:
    explicit AppRunTest(const QString& settingsDir)
        : m_settingsDir(settingsDir)
    {
    }

private slots:
    void hidingKeepsTheProgramRunning();
    void freshSettingsFileGetsItsDefaults();

private:
    QString m_settingsDir;
};

void AppRunTest::hidingKeepsTheProgramRunning()
{
    TempBroker broker;
    // The file is named after the application and lies in the folder handed to the app in main, so
    // the run reads this one.
    QVERIFY(broker.WriteSettingsFile(m_settingsDir + '/' + QCoreApplication::applicationName() + ".ini"));

    QStringList steps;
    COstrelaDlg* dlg = nullptr;
    int ticks = 0;
    QTimer driver;
    // Every 100 ms the driver takes the next step, chosen by how many steps are recorded so far;
    // past 100 ticks, about ten seconds, it records a timeout and ends the event loop with code 1.
    connect(&driver, &QTimer::timeout, this, [&] {
        if (++ticks > 100) {
            steps << "timed out";
            QCoreApplication::exit(1);
        } else if (steps.isEmpty()) {
            // The dialog is searched for on each tick until it shows, because it only comes into
            // being inside InitInstance.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<COstrelaDlg*>(widget))
                    dlg = found;
            if (dlg && dlg->isVisible())
                steps << "shown";
        } else if (steps.size() == 1) {
            // Emitting activated with DoubleClick acts as a double click on the tray icon, found
            // by its object name "128", which toggles the window.
            emit dlg->findChild<QSystemTrayIcon*>("128")->activated(QSystemTrayIcon::DoubleClick);
            steps << (dlg->isVisible() ? "still shown" : "hidden");
        } else if (steps.size() == 2) {
            emit dlg->findChild<QSystemTrayIcon*>("128")->activated(QSystemTrayIcon::DoubleClick);
            steps << (dlg->isVisible() ? "shown again" : "still hidden");
        } else if (steps.size() == 3) {
            // Triggers the "종료" action by its object name; the run should end before the next
            // tick, and a further tick records a failure.
            dlg->findChild<QAction*>("57665")->trigger();
            steps << "exit";
        } else {
            steps << "still running after exit";
            QCoreApplication::exit(1);
        }
    });
    driver.start(100);

    // InitInstance runs the event loop and returns only when the run ends, so every step above
    // happens inside this call.
    static_cast<COstrelaApp*>(QCoreApplication::instance())->InitInstance();
    driver.stop();

    // A missed step shows up in the joined list, e.g. "shown, still shown, ...".
    QCOMPARE(steps.join(u", "), QStringLiteral("shown, hidden, shown again, exit"));
    // Exiting must also have closed the MQTT connection, as the broker's log shows.
    QVERIFY(broker.WaitForLog(QStringLiteral("Client ostrela disconnected.")));
}

// A script writes the settings file and starts the program at once, still
// adding its last lines while the program starts: the file has changed only a
// moment before the first connection reads "ip", and the program must write
// the default into it soon after all the same.
void AppRunTest::freshSettingsFileGetsItsDefaults()
{
    TempBroker broker;
    // Ten starts with fresh folders each try different timings between the script's writes and the
    // program's first read.
    for (int start = 1; start <= 10; ++start) {
        QTemporaryDir sockets, settingsDir;
        const QString path = settingsDir.filePath(QStringLiteral("Ostrela.ini"));
        const auto append = [&path](const QByteArray& text) {
            QFile ini(path);
            return ini.open(QIODevice::Append) && ini.write(text) == text.size();
        };
        // Only the port is written, so "ip" can only come from the program's default.
        QVERIFY(append(QStringLiteral("[RobotMqttService]\r\nport=%1\r\n").arg(broker.Port()).toLatin1()));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), sockets.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The count of connections the broker has logged so far; the loop below ends as soon as
        // one more appears.
        const qsizetype connections = broker.Log().count(QStringLiteral(" as ostrela "));
        ChildProcess program(OSTRELA_EXECUTABLE, {settingsDir.path()}, environment);
        const QDeadlineTimer deadline(60000);
        // Appends a comment line every 10 ms until the program connects, so the file is still
        // changing right up to the moment it is read.
        for (int line = 0; broker.Log().count(QStringLiteral(" as ostrela ")) == connections; ++line) {
            // Fails when the program has died or a minute has passed without a connection.
            QVERIFY(program.state() != QProcess::NotRunning && !deadline.hasExpired());
            QVERIFY(append("; provisioned, step " + QByteArray::number(line) + "\r\n"));
            QThread::msleep(10);
        }

        const auto holdsIp = [&path] {
            QFile ini(path);
            return ini.open(QIODevice::ReadOnly) && ini.readAll().contains("ip=127.0.0.1");
        };
        QTRY_VERIFY2_WITH_TIMEOUT(holdsIp(), qPrintable(QStringLiteral("start %1").arg(start)), 30000);
    }
}

int main(int argc, char** argv)
{
    QTemporaryDir runtimeDir;
    QTemporaryDir settingsDir;
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    // The app keeps pointers into its argv for the whole run, so the argument bytes live in a
    // local that outlives app.
    QByteArray settingsArgument = settingsDir.path().toLocal8Bit();
    char* appArgv[] = {argv[0], settingsArgument.data(), nullptr};
    int appArgc = 2;
    // The application gets the settings folder as its one argument, while QTest gets the test
    // binary's own command line.
    COstrelaApp app(appArgc, appArgv);
    AppRunTest test(settingsDir.path());
    return QTest::qExec(&test, argc, argv);
}

#include "AppRunTest.moc"
