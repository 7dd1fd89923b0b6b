#include "ChildProcess.h"
#include "TempBroker.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The real program on a virtual screen with a notification area (trayer):
// its icon is embedded in the area.
class TrayIconTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void iconSitsInTheNotificationArea();

private:
    // The window tree below the notification area's panel, or empty.
    QString PanelTree();

    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<ChildProcess> m_screen;
    std::unique_ptr<ChildProcess> m_trayer;
};

void TrayIconTest::initTestCase()
{
    // Xvfb picks a free display number and writes it to standard output.
    m_screen = std::make_unique<ChildProcess>(QStringLiteral("Xvfb"),
                                       QStringList{"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
                                       m_environment);
    QTRY_VERIFY_WITH_TIMEOUT(m_screen->canReadLine(), 10000);
    const QString display = QString::fromLatin1(m_screen->readLine()).trimmed();
    QVERIFY(!display.isEmpty());
    m_environment.insert(QStringLiteral("DISPLAY"), ':' + display);
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    m_trayer = std::make_unique<ChildProcess>(
        QStringLiteral("trayer"),
        QStringList{"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32", "--transparent",
                    "false"},
        m_environment);
    QTRY_VERIFY_WITH_TIMEOUT(!PanelTree().isEmpty(), 10000);
}

QString TrayIconTest::PanelTree()
{
    const auto tree = [&](const QStringList& arguments) {
        QProcess xwininfo;
        xwininfo.setProcessEnvironment(m_environment);
        xwininfo.start(QStringLiteral("xwininfo"), arguments);
        xwininfo.waitForFinished(5000);
        return QString::fromUtf8(xwininfo.readAllStandardOutput());
    };
    static const QRegularExpression panel(QStringLiteral(R"((0x[0-9a-f]+) "panel": \("panel" "trayer"\))"));
    const QRegularExpressionMatch match = panel.match(tree({"-root", "-tree"}));
    return match.hasMatch() ? tree({"-tree", "-id", match.captured(1)}) : QString();
}

void TrayIconTest::iconSitsInTheNotificationArea()
{
    TempBroker broker;
    QTemporaryDir settingsDir, runtimeDir, configDir;
    QVERIFY(broker.WriteSettingsFile(settingsDir.filePath(QStringLiteral("Ostrela.ini"))));

    const QString icon = QStringLiteral(R"("Ostrela": ("Ostrela" "Ostrela"))");
    QVERIFY(!PanelTree().contains(icon));

    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir.path());
    ChildProcess program(OSTRELA_EXECUTABLE, {settingsDir.path()}, environment);
    QTRY_VERIFY_WITH_TIMEOUT(PanelTree().contains(icon), 10000);
    QCOMPARE(program.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TrayIconTest)
#include "TrayIconTest.moc"
