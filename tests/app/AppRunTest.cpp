#include "OstrelaApp.h"
#include "OstrelaDlg.h"
#include "TempBroker.h"

#include <QAction>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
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

private:
    QString m_settingsDir;
};

void AppRunTest::hidingKeepsTheProgramRunning()
{
    TempBroker broker;
    QVERIFY(broker.WriteSettingsFile(m_settingsDir + '/' + QCoreApplication::applicationName() + ".ini"));

    QStringList steps;
    COstrelaDlg* dlg = nullptr;
    int ticks = 0;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        if (++ticks > 100) {
            steps << "timed out";
            QCoreApplication::exit(1);
        } else if (steps.isEmpty()) {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<COstrelaDlg*>(widget))
                    dlg = found;
            if (dlg && dlg->isVisible())
                steps << "shown";
        } else if (steps.size() == 1) {
            emit dlg->findChild<QSystemTrayIcon*>("128")->activated(QSystemTrayIcon::DoubleClick);
            steps << (dlg->isVisible() ? "still shown" : "hidden");
        } else if (steps.size() == 2) {
            emit dlg->findChild<QSystemTrayIcon*>("128")->activated(QSystemTrayIcon::DoubleClick);
            steps << (dlg->isVisible() ? "shown again" : "still hidden");
        } else if (steps.size() == 3) {
            dlg->findChild<QAction*>("57665")->trigger();
            steps << "exit";
        } else {
            steps << "still running after exit";
            QCoreApplication::exit(1);
        }
    });
    driver.start(100);

    static_cast<COstrelaApp*>(QCoreApplication::instance())->InitInstance();
    driver.stop();

    QCOMPARE(steps.join(u", "), QStringLiteral("shown, hidden, shown again, exit"));
    QVERIFY(broker.WaitForLog(QStringLiteral("Client ostrela disconnected.")));
}

int main(int argc, char** argv)
{
    QTemporaryDir runtimeDir;
    QTemporaryDir settingsDir;
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    QByteArray settingsArgument = settingsDir.path().toLocal8Bit();
    char* appArgv[] = {argv[0], settingsArgument.data(), nullptr};
    int appArgc = 2;
    COstrelaApp app(appArgc, appArgv);
    AppRunTest test(settingsDir.path());
    return QTest::qExec(&test, argc, argv);
}

#include "AppRunTest.moc"
