#include "ChildProcess.h"
#include "TempBroker.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <tuple>

namespace {

// A window of the virtual screen as xwininfo lists it.
struct Window {
    QString id;
    QString name;
    QString windowClass;
    int depth = 0;  // 0 for a child of the root window
    QRect screenRect;
};

// An icon-only panel whose one plugin is the notification area.
const char* const xfcePanelSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

// What an open menu shows, read from its picture: its rows from top to bottom
// ("I" an item, "-" a separator), and for each item the ink left of the text
// column, where a check box and its mark are drawn.
struct MenuPicture {
    QString rows;
    QList<int> itemCentres;
    QList<int> indicatorInk;
};

MenuPicture ReadMenu(const QImage& image)
{
    MenuPicture menu;
    if (image.width() < 20 || image.height() < 20)
        return menu;
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    const auto ink = [&](int x, int y) { return std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 10; };

    // The frame lies within the outer pixels.
    const int margin = 3;
    QList<QPair<int, int>> bands;
    int start = -1;
    for (int y = margin; y < image.height() - margin; ++y) {
        bool any = false;
        for (int x = margin; x < image.width() - margin && !any; ++x)
            any = ink(x, y);
        if (any && start < 0) {
            start = y;
        } else if (!any && start >= 0) {
            bands.append({start, y});
            start = -1;
        }
    }
    if (start >= 0)
        bands.append({start, image.height() - margin});
    QList<QPair<int, int>> items;
    for (const auto& [top, bottom] : bands) {
        const bool separator = bottom - top <= 3;
        menu.rows += separator ? u'-' : u'I';
        if (!separator)
            items.append({top, bottom});
    }
    if (items.isEmpty())
        return menu;

    // The last item has no check box: its text begins the text column.
    int textColumn = image.width();
    for (int y = items.last().first; y < items.last().second; ++y)
        for (int x = margin; x < textColumn; ++x)
            if (ink(x, y))
                textColumn = x;
    for (const auto& [top, bottom] : items) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = margin; x < textColumn - 1; ++x)
                count += ink(x, y);
        menu.itemCentres << (top + bottom) / 2;
        menu.indicatorInk << count;
    }
    return menu;
}

} // namespace

// The real program, started as a user starts it, on a virtual screen with a
// notification area, clicked with xdotool. Two kinds of notification area:
// trayer embeds a window of the program (XEmbed); xfce4-panel draws the icon
// and the menu itself from what the program publishes on the session bus
// (StatusNotifierItem).
class TrayIconTest : public QObject {
    Q_OBJECT

private slots:
    void clicksOnTheIcon_data();
    void clicksOnTheIcon();
    void secondStart_data();
    void secondStart();
    void cleanup();

private:
    bool StartScreen();
    bool StartDesktop(const QString& host);
    bool StartDesktopOnce(const QString& host);
    void StopDesktop();

    // A tool's standard output; empty when it fails.
    QString Run(const QString& program, const QStringList& arguments) const;
    QList<Window> Windows() const;
    bool IsViewable(const QString& id) const;
    QImage Grab(const QRect& rect) const;
    void Xdotool(const QStringList& arguments) const;

    QRect Icon(const QString& host) const;
    QString MainWindow() const;
    // Waits for the program's window and its icon; empty ones when they do not show.
    QPair<QString, QRect> WaitForWindowAndIcon(const QString& host) const;
    static QStringList DoubleClick(const QRect& icon);
    // The open popup menu's place on the screen, or an empty rectangle.
    QRect OpenMenu() const;
    bool StatusNotifierHostRegistered() const;

    QProcessEnvironment m_environment;
    QTemporaryDir m_home;
    std::unique_ptr<ChildProcess> m_screen;
    std::unique_ptr<ChildProcess> m_bus;
    std::unique_ptr<ChildProcess> m_windowManager;
    std::unique_ptr<ChildProcess> m_panel;
};

void TrayIconTest::clicksOnTheIcon_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("XEmbed: trayer") << "trayer";
    QTest::newRow("StatusNotifierItem: xfce4-panel") << "xfce4-panel";
}

void TrayIconTest::cleanup()
{
    StopDesktop();
}

// Xvfb picks a free display number and writes it to standard output. An X
// server of another test that ends at the same moment on the same number can
// leave the new display unreachable; then another one is started, while the
// unreachable one still holds its number.
bool TrayIconTest::StartScreen()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto screen = std::make_unique<ChildProcess>(
            QStringLiteral("Xvfb"), QStringList{"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
            m_environment);
        if (!QTest::qWaitFor([&] { return screen->canReadLine(); }, 10000))
            return false;
        m_environment.insert(QStringLiteral("DISPLAY"), ':' + QString::fromLatin1(screen->readLine()).trimmed());
        const bool reachable =
            QTest::qWaitFor([&] { return !Run(QStringLiteral("xwininfo"), {"-root"}).isEmpty(); }, 10000);
        m_screen = std::move(screen);
        if (reachable)
            return true;
    }
    return false;
}

// A panel that finds its display gone at its start (see StartScreen) ends at
// once; then the whole desktop is started again.
bool TrayIconTest::StartDesktop(const QString& host)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (StartDesktopOnce(host))
            return true;
        const bool panelEnded = m_panel && m_panel->state() == QProcess::NotRunning;
        StopDesktop();
        if (!panelEnded)
            return false;
    }
    return false;
}

bool TrayIconTest::StartDesktopOnce(const QString& host)
{
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_environment.remove(QStringLiteral("SESSION_MANAGER"));
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    const QString runtime = m_home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    if (!StartScreen())
        return false;

    // A session bus of the desktop's own.
    m_bus = std::make_unique<ChildProcess>(QStringLiteral("dbus-daemon"),
                                           QStringList{"--session", "--nofork", "--syslog-only", "--print-address=1"}, m_environment);
    if (!QTest::qWaitFor([&] { return m_bus->canReadLine(); }, 10000))
        return false;
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(m_bus->readLine()).trimmed());

    if (host == u"trayer") {
        m_panel = std::make_unique<ChildProcess>(
            QStringLiteral("trayer"),
            QStringList{"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                        "--transparent", "false"},
            m_environment);
        bool shown = false;
        return QTest::qWaitFor(
            [&] {
                const QList<Window> windows = Windows();
                shown = std::any_of(windows.begin(), windows.end(),
                                    [](const Window& w) { return w.windowClass == u"\"panel\" \"trayer\""; });
                return shown || m_panel->state() == QProcess::NotRunning;
            },
            10000)
               && shown;
    }

    const QString settings = m_home.filePath(QStringLiteral("config/xfce4/xfconf/xfce-perchannel-xml"));
    QDir().mkpath(settings);
    QFile file(settings + QStringLiteral("/xfce4-panel.xml"));
    if (!file.open(QIODevice::WriteOnly) || file.write(xfcePanelSettings) < 0)
        return false;
    file.close();
    m_windowManager = std::make_unique<ChildProcess>(QStringLiteral("openbox"), QStringList{}, m_environment);
    m_panel = std::make_unique<ChildProcess>(QStringLiteral("xfce4-panel"), QStringList{}, m_environment);
    bool registered = false;
    return QTest::qWaitFor(
               [&] { return (registered = StatusNotifierHostRegistered()) || m_panel->state() == QProcess::NotRunning; },
               30000)
           && registered;
}

void TrayIconTest::StopDesktop()
{
    m_panel.reset();
    m_windowManager.reset();
    m_bus.reset();
    m_screen.reset();
}

QString TrayIconTest::Run(const QString& program, const QStringList& arguments) const
{
    QProcess process;
    EndWithThisProcess(process);
    process.setProcessEnvironment(m_environment);
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QList<Window> TrayIconTest::Windows() const
{
    static const QRegularExpression line(
        QStringLiteral(R"re(^( *)(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)): \((.*)\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)$)re"),
        QRegularExpression::MultilineOption);
    QList<Window> windows;
    for (auto it = line.globalMatch(Run(QStringLiteral("xwininfo"), {"-root", "-tree"})); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        windows.append({match.captured(2), match.captured(3), match.captured(4),
                        static_cast<int>(match.capturedLength(1) - 5) / 3,
                        QRect(match.captured(7).toInt(), match.captured(8).toInt(), match.captured(5).toInt(),
                              match.captured(6).toInt())});
    }
    return windows;
}

bool TrayIconTest::IsViewable(const QString& id) const
{
    return Run(QStringLiteral("xwininfo"), {"-id", id}).contains(QStringLiteral("Map State: IsViewable"));
}

QImage TrayIconTest::Grab(const QRect& rect) const
{
    QProcess import;
    EndWithThisProcess(import);
    import.setProcessEnvironment(m_environment);
    import.start(QStringLiteral("import"),
                 {"-window", "root", "-crop",
                  QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y()),
                  "+repage", "png:-"});
    import.waitForFinished(10000);
    return QImage::fromData(import.readAllStandardOutput(), "PNG");
}

void TrayIconTest::Xdotool(const QStringList& arguments) const
{
    QProcess xdotool;
    EndWithThisProcess(xdotool);
    xdotool.setProcessEnvironment(m_environment);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    xdotool.waitForFinished(10000);
}

// trayer shows the program's own window; xfce4-panel widens its notification
// area for the icon it draws.
QRect TrayIconTest::Icon(const QString& host) const
{
    for (const Window& window : Windows()) {
        if (window.depth == 0)
            continue;
        if (host == u"trayer" && window.name == u"Ostrela")
            return window.screenRect;
        if (host != u"trayer" && window.name == u"wrapper-2.0" && window.screenRect.width() >= 16)
            return window.screenRect;
    }
    return {};
}

QString TrayIconTest::MainWindow() const
{
    for (const Window& window : Windows())
        if (window.name == u"Ostrela (ver 0.7.101)")
            return window.id;
    return {};
}

QRect TrayIconTest::OpenMenu() const
{
    for (const Window& window : Windows()) {
        const QSize size = window.screenRect.size();
        if (window.depth == 0 && size.width() >= 60 && size.width() <= 400 && size.height() >= 40
            && size.height() <= 300 && IsViewable(window.id))
            return window.screenRect;
    }
    return {};
}

QPair<QString, QRect> TrayIconTest::WaitForWindowAndIcon(const QString& host) const
{
    QString window;
    QRect icon;
    if (!QTest::qWaitFor([&] { return !(window = MainWindow()).isEmpty() && IsViewable(window); }, 15000)
        || !QTest::qWaitFor([&] { return !(icon = Icon(host)).isEmpty(); }, 15000))
        return {};
    // The area may still be placing the icon.
    QTest::qWait(500);
    icon = Icon(host);
    // xfce4-panel also embeds icons; this one must be drawn by the panel.
    for (const Window& embedded : Windows())
        if (host != u"trayer" && embedded.depth > 0 && embedded.name == u"Ostrela")
            return {};
    return {window, icon};
}

QStringList TrayIconTest::DoubleClick(const QRect& icon)
{
    return {"mousemove", QString::number(icon.center().x()), QString::number(icon.center().y()),
            "click", "--repeat", "2", "--delay", "80", "1"};
}

bool TrayIconTest::StatusNotifierHostRegistered() const
{
    return Run(QStringLiteral("dbus-send"),
               {"--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierWatcher",
                "string:IsStatusNotifierHostRegistered"})
        .contains(QStringLiteral("boolean true"));
}

// Window shown: a single click does nothing; a right click opens menu 128 with
// "보이기 / 감추기" checked, Esc closes it; double clicks hide and show the
// window. Window hidden: the menu has it unchecked, and choosing it shows the
// window.
void TrayIconTest::clicksOnTheIcon()
{
    QFETCH(QString, host);
    QVERIFY2(StartDesktop(host), qPrintable(host + " did not start"));

    TempBroker broker;
    QTemporaryDir settingsDir;
    QVERIFY(broker.WriteSettingsFile(settingsDir.filePath(QStringLiteral("Ostrela.ini"))));
    ChildProcess program(OSTRELA_EXECUTABLE, {settingsDir.path()}, m_environment);

    QString window;
    QRect icon;
    std::tie(window, icon) = WaitForWindowAndIcon(host);
    QVERIFY(!window.isEmpty() && !icon.isEmpty());
    const QStringList atIcon{"mousemove", QString::number(icon.center().x()),
                             QString::number(icon.center().y())};
    const QStringList doubleClick = DoubleClick(icon);
    const auto viewable = [this, &window = window] { return IsViewable(window); };

    Xdotool(atIcon + QStringList{"click", "1"});
    QTest::qWait(1000);
    QVERIFY(viewable());
    QVERIFY(OpenMenu().isEmpty());

    // Opens the menu and reads it until it shows the rows of menu 128 with
    // "보이기 / 감추기" checked or not, against "시작 프로그램 사용", which is
    // not checked. A StatusNotifierItem host may draw the menu before the
    // program's update of it has arrived, and draws it again then.
    MenuPicture menu;
    QRect menuRect;
    const auto openMenu = [&](bool checked) {
        Xdotool(atIcon + QStringList{"click", "3"});
        return QTest::qWaitFor(
            [&] {
                menuRect = OpenMenu();
                menu = menuRect.isEmpty() ? MenuPicture() : ReadMenu(Grab(menuRect));
                return menu.rows == u"I-I-I-I"
                       && (checked ? menu.indicatorInk[1] > menu.indicatorInk[2] + 4
                                   : menu.indicatorInk[1] <= menu.indicatorInk[2]);
            },
            20000);
    };
    const auto shown = [&] {
        QString text = "menu rows: " + menu.rows;
        if (menu.indicatorInk.size() > 2)
            text += QStringLiteral(", ink %1 against %2").arg(menu.indicatorInk[1]).arg(menu.indicatorInk[2]);
        return text;
    };

    QVERIFY2(openMenu(true), qPrintable(shown()));
    if (host == u"trayer")
        QCOMPARE(QPoint(menuRect.right() + 1, menuRect.top()), icon.center());
    Xdotool({"key", "Escape"});
    QVERIFY(QTest::qWaitFor([&] { return OpenMenu().isEmpty(); }, 20000));
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(viewable());

    Xdotool(doubleClick);
    QVERIFY(QTest::qWaitFor([&] { return !viewable(); }, 20000));
    Xdotool(doubleClick);
    QVERIFY(QTest::qWaitFor(viewable, 20000));
    Xdotool(doubleClick);
    QVERIFY(QTest::qWaitFor([&] { return !viewable(); }, 20000));

    // Qt deactivates the program some time after its window hides, which
    // closes a menu opened in the meantime.
    QTest::qWait(1000);
    QVERIFY2(openMenu(false), qPrintable(shown()));
    Xdotool({"mousemove", QString::number(menuRect.center().x()),
             QString::number(menuRect.top() + menu.itemCentres[1]), "click", "1"});
    QVERIFY(QTest::qWaitFor(viewable, 20000));
    QVERIFY(QTest::qWaitFor([&] { return OpenMenu().isEmpty(); }, 20000));
    QCOMPARE(program.state(), QProcess::Running);
}

void TrayIconTest::secondStart_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("shownAfter");
    QTest::newRow("minimised: restored") << "minimised" << true;
    QTest::newRow("hidden: stays hidden") << "hidden" << false;
}

// A second start asks the running program to restore a minimised window, and
// ends; a hidden window stays hidden. The window manager minimises.
void TrayIconTest::secondStart()
{
    QFETCH(QString, state);
    QFETCH(bool, shownAfter);
    QVERIFY(StartDesktop(QStringLiteral("xfce4-panel")));

    TempBroker broker;
    QTemporaryDir settingsDir, secondSettingsDir;
    QVERIFY(broker.WriteSettingsFile(settingsDir.filePath(QStringLiteral("Ostrela.ini"))));
    ChildProcess first(OSTRELA_EXECUTABLE, {settingsDir.path()}, m_environment);
    QString window;
    QRect icon;
    std::tie(window, icon) = WaitForWindowAndIcon(QStringLiteral("xfce4-panel"));
    QVERIFY(!window.isEmpty() && !icon.isEmpty());
    const auto viewable = [this, &window = window] { return IsViewable(window); };

    if (state == u"minimised")
        Xdotool({"windowminimize", window});
    else
        Xdotool(DoubleClick(icon));
    QVERIFY(QTest::qWaitFor([&] { return !viewable(); }, 20000));

    ChildProcess second(OSTRELA_EXECUTABLE, {secondSettingsDir.path()}, m_environment);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!QFile::exists(secondSettingsDir.filePath(QStringLiteral("Ostrela.ini"))));
    if (shownAfter) {
        QVERIFY(QTest::qWaitFor(viewable, 20000));
    } else {
        QTest::qWait(1000);
        QVERIFY(!viewable());
    }
    QCOMPARE(first.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TrayIconTest)
#include "TrayIconTest.moc"
