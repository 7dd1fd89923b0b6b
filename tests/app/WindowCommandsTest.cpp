/*
 * Tests the dialog's window commands inside this process: the tray icon's activations and context
 * menu, the menu bar's first menu, the autostart toggle, opening the settings file, the
 * right-click system menu and the about box. One MonitorFixture, started in initTestCase after
 * XDG_CONFIG_HOME points at a temporary directory, holds the dialog for every case. init returns
 * it to a known state before each case: shown normally, no menu open, autostart unregistered, and
 * the fake clock moved far ahead. Menus are turned into text by Items and compared with expected
 * strings built in the data functions.
 */
#include "Autostart.h"
#include "FakeClock.h"
#include "ModalBox.h"
#include "MonitorFixture.h"
#include "Resource.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

namespace {

// Receives the desktop's requests to open a file, in place of an editor.
class FileOpener : public QObject {
    Q_OBJECT

public:
    // Every URL passed to Open, in the order received.
    QList<QUrl> opened;

public slots:
    // Invoked by name: QDesktopServices calls the slot named "Open" given to setUrlHandler, so
    // renaming it breaks openIniHandsTheFileToTheDesktop.
    void Open(const QUrl& url) { opened << url; }
};

// Renders a menu as one line joined by " | ": "-" for a separator, otherwise objectName, a space
// and the text, plus " (grayed)" when disabled and " [x]" when checked. For example, an enabled,
// checked action named 32771 with text T gives "32771 T [x]".
QString Items(const QMenu* menu)
{
    QStringList items;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            items << QStringLiteral("-");
        else
            items << action->objectName() + ' ' + action->text() + (action->isEnabled() ? "" : " (grayed)")
                         + (action->isChecked() ? " [x]" : "");
    }
    return items.join(u" | ");
}

} // namespace

class WindowCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void menuStates_data();
    void menuStates();
    void trayAndShowHide_data();
    void trayAndShowHide();
    void toggleStartupFlipsTheRegistration();
    void openIniHandsTheFileToTheDesktop();
    void systemMenu();
    void aboutBoxOpensFor16To31_data();
    void aboutBoxOpensFor16To31();
    void aboutBoxContents();

private:
    // The menu under the menu bar's first title; OpenTrayMenu checks this same menu's visibility,
    // so the tray and the bar share it. This assumes the dialog has a QMenuBar with at least one
    // action.
    QMenu* Menu() const { return m_monitor->dlg->findChild<QMenuBar*>()->actions()[0]->menu(); }
    // Commands are found by an objectName equal to their decimal id.
    QAction* Command(int id) const { return Menu()->findChild<QAction*>(QString::number(id)); }
    QMenu* OpenTrayMenu();
    // A right click at the centre of `at`, or at `pos` in it.
    QMenu* OpenSystemMenu(QWidget* at, QPoint pos = {});
    // The tray icon is found by its object name "128".
    QSystemTrayIcon* Tray() const { return m_monitor->dlg->findChild<QSystemTrayIcon*>("128"); }

    // Lives for the whole run, because it is the configuration home for every case.
    QTemporaryDir m_configHome;
    // Advanced by init and by the "wait" step, so that tray clicks further apart than the
    // double-click interval never pair.
    FakeClock m_clock;
    std::unique_ptr<MonitorFixture> m_monitor;
};

void WindowCommandsTest::initTestCase()
{
    // Set before the fixture starts, so autostart registration writes beneath this directory;
    // toggleStartupFlipsTheRegistration checks the entry file there.
    qputenv("XDG_CONFIG_HOME", m_configHome.path().toLocal8Bit());
    m_monitor = std::make_unique<MonitorFixture>();
    m_monitor->Start();
}

// Each case starts with the window shown normally, no menu open and nothing registered.
void WindowCommandsTest::init()
{
    COstrelaDlg& dlg = *m_monitor->dlg;
    // Closes any menu a failed earlier case left open, because several checks require Menu() to be
    // hidden.
    for (QMenu* menu : dlg.findChildren<QMenu*>())
        menu->hide();
    dlg.showNormal();
    QTRY_VERIFY(dlg.isVisible() && !dlg.isMinimized());
    // Every case starts unregistered, which menuStates and the toggle test rely on for their
    // unchecked starting state.
    platform::UnregisterAutostart(QStringLiteral("Ostrela"));
    // No click of an earlier case pairs with one of this case.
    m_clock.AdvanceTick(10000);
}

void WindowCommandsTest::cleanupTestCase()
{
    m_monitor.reset();
}

QMenu* WindowCommandsTest::OpenTrayMenu()
{
    // The activation is emitted directly and the menu's visibility is read straight away, so the
    // menu must pop up synchronously; otherwise nullptr is returned.
    emit Tray()->activated(QSystemTrayIcon::Context);
    return Menu()->isVisible() ? Menu() : nullptr;
}

QMenu* WindowCommandsTest::OpenSystemMenu(QWidget* at, QPoint pos)
{
    // A default QPoint is null, so asking for exactly (0, 0) gives the centre instead.
    if (pos.isNull())
        pos = at->rect().center();
    // sendEvent delivers the event synchronously; afterwards, any visible menu other than the
    // shared tray/bar menu counts as the system menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, at->mapToGlobal(pos));
    QApplication::sendEvent(at, &event);
    for (QMenu* menu : m_monitor->dlg->findChildren<QMenu*>())
        if (menu != Menu() && menu->isVisible())
            return menu;
    return nullptr;
}

void WindowCommandsTest::menuStates_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("iniExists");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QString>("items");

    const QString exit = QStringLiteral("57665 종료");
    // Builds the expected line. For example, items(false, false, true) gives "32776 INI 파일 열기
    // (grayed) | - | 32771 보이기 / 감추기 | - | 32772 시작 프로그램 사용 [x] | - | 57665 종료".
    const auto items = [&](bool openIni, bool shown, bool startup) {
        return QStringLiteral("32776 INI 파일 열기%1 | - | 32771 보이기 / 감추기%2 | - | 32772 시작 프로그램 사용%3 | - | %4")
            .arg(openIni ? "" : " (grayed)", shown ? " [x]" : "", startup ? " [x]" : "", exit);
    };
    QTest::newRow("tray, shown") << "tray" << "shown" << true << false << items(true, true, false);
    QTest::newRow("tray, hidden") << "tray" << "hidden" << true << false << items(true, false, false);
    // The show/hide check follows visibility, not the minimised state: a minimised window is still
    // checked.
    QTest::newRow("tray, minimised counts as shown") << "tray" << "minimised" << true << true
                                                    << items(true, true, true);
    QTest::newRow("tray, settings file gone") << "tray" << "hidden" << false << true << items(false, false, true);
    QTest::newRow("tray, everything off") << "tray" << "hidden" << false << false << items(false, false, false);
    QTest::newRow("menu bar") << "bar" << "shown" << true << false << items(true, true, false);
    QTest::newRow("menu bar, registered") << "bar" << "shown" << true << true << items(true, true, true);
    QTest::newRow("menu bar, settings file gone") << "bar" << "shown" << false << false
                                                  << items(false, true, false);
}

void WindowCommandsTest::menuStates()
{
    QFETCH(QString, menu);
    QFETCH(QString, window);
    QFETCH(bool, iniExists);
    QFETCH(bool, registered);
    QFETCH(QString, items);

    COstrelaDlg& dlg = *m_monitor->dlg;
    const QString ini = m_monitor->IniPath();
    // The file is renamed rather than deleted so that it can be restored. It is restored before
    // QCOMPARE, which returns on failure and would otherwise leave the file missing for later
    // cases.
    const QString away = ini + ".away";
    if (!iniExists)
        QVERIFY(QFile::rename(ini, away));
    if (registered)
        platform::RegisterAutostart(QStringLiteral("Ostrela"), QStringLiteral("/opt/other/Ostrela"));
    if (window == u"hidden")
        dlg.hide();
    else if (window == u"minimised")
        dlg.showMinimized();

    if (menu == u"tray") {
        QVERIFY(OpenTrayMenu());
    } else {
        auto* bar = dlg.findChild<QMenuBar*>();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions()[0]).center());
        QTRY_VERIFY(Menu()->isVisible());
    }

    const QString shown = Items(Menu());
    // Hidden before restoring and comparing, so a failed comparison leaves no menu open.
    Menu()->hide();
    if (!iniExists)
        QVERIFY(QFile::rename(away, ini));
    QCOMPARE(shown, items);
}

void WindowCommandsTest::trayAndShowHide_data()
{
    // Steps: "dblclick" double-clicks the tray icon, "click", "middle" and
    // "unknown" are the icon's other notifications, "wait" lets the
    // double-click interval pass, "menu" chooses "보이기 / 감추기" from the
    // tray menu, "minimise" minimises the window. An XEmbed host reports a
    // double click as "click dblclick"; a StatusNotifierItem host as "click click".
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("minimised");

    QTest::newRow("double click hides") << "dblclick" << false << false;
    QTest::newRow("double click shows again") << "dblclick dblclick" << true << false;
    QTest::newRow("minimised window hides") << "minimise dblclick" << false << true;
    QTest::newRow("and shows still minimised") << "minimise dblclick dblclick" << true << true;
    QTest::newRow("menu hides") << "menu" << false << false;
    QTest::newRow("menu shows again") << "menu menu" << true << false;
    QTest::newRow("menu on a minimised window") << "minimise menu menu" << true << true;
    QTest::newRow("single click does nothing") << "click" << true << false;
    QTest::newRow("nor on a hidden window") << "dblclick click middle unknown" << false << false;
    QTest::newRow("middle click does nothing") << "middle" << true << false;
    QTest::newRow("unknown does nothing") << "unknown" << true << false;
    // Two Trigger activations within the interval count as one double click, as a
    // StatusNotifierItem host reports them.
    QTest::newRow("two clicks hide") << "click click" << false << false;
    QTest::newRow("and two more show again") << "click click click click" << true << false;
    // Clicks pair two at a time: clicks 1 and 2 hide the window, and click 3 waits alone for a
    // partner.
    QTest::newRow("a third click begins anew") << "click click click" << false << false;
    QTest::newRow("two clicks further apart do nothing") << "click wait click" << true << false;
    // One toggle in all: the first click and the double click count as one double click, and the
    // trailing click stays unpaired.
    QTest::newRow("a click, then a double click") << "click dblclick click" << false << false;
}

void WindowCommandsTest::trayAndShowHide()
{
    QFETCH(QString, steps);
    QFETCH(bool, visible);
    QFETCH(bool, minimised);

    COstrelaDlg& dlg = *m_monitor->dlg;
    // After every step the shared menu must be hidden, so no activation other than opening the
    // menu may leave it up.
    for (const QString& step : steps.split(u' ')) {
        if (step == u"dblclick") {
            emit Tray()->activated(QSystemTrayIcon::DoubleClick);
        } else if (step == u"click") {
            emit Tray()->activated(QSystemTrayIcon::Trigger);
        } else if (step == u"wait") {
            // One tick past the interval, so the next Trigger starts a new pair instead of
            // completing the previous one.
            m_clock.AdvanceTick(QApplication::doubleClickInterval() + 1);
        } else if (step == u"middle") {
            emit Tray()->activated(QSystemTrayIcon::MiddleClick);
        } else if (step == u"unknown") {
            emit Tray()->activated(QSystemTrayIcon::Unknown);
        } else if (step == u"menu") {
            QVERIFY(OpenTrayMenu());
            Command(ID_SHOW_HIDE)->trigger();
            Menu()->hide();
        } else if (step == u"minimise") {
            dlg.showMinimized();
            QTRY_VERIFY(dlg.isMinimized());
        }
        QVERIFY(!Menu()->isVisible());
    }
    QCOMPARE(dlg.isVisible(), visible);
    QCOMPARE(dlg.isMinimized(), minimised);
    // 0 means the dialog was never ended by accept or reject along the way.
    QCOMPARE(dlg.result(), 0);
    QVERIFY(Tray()->isVisible());
}

void WindowCommandsTest::toggleStartupFlipsTheRegistration()
{
    const QString entry = m_configHome.filePath(QStringLiteral("autostart/Ostrela.desktop"));
    // The first pass registers (the check starts clear) and the second unregisters, so the case
    // ends in the state init expects.
    for (const bool registered : {true, false}) {
        QVERIFY(OpenTrayMenu());
        QCOMPARE(Command(ID_TOGGLE_STARTUP)->isChecked(), !registered);
        Command(ID_TOGGLE_STARTUP)->trigger();
        Menu()->hide();
        QCOMPARE(platform::IsAutostartRegistered(QStringLiteral("Ostrela")), registered);
        QCOMPARE(QFile::exists(entry), registered);
        QVERIFY(OpenTrayMenu());
        QCOMPARE(Command(ID_TOGGLE_STARTUP)->isChecked(), registered);
        Menu()->hide();
    }
}

void WindowCommandsTest::openIniHandsTheFileToTheDesktop()
{
    FileOpener opener;
    // Sends file URLs to the opener instead of the desktop. The handler is unset before the
    // comparison, so a failure does not leave it installed.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "Open");
    QVERIFY(OpenTrayMenu());
    Command(ID_OPEN_INI)->trigger();
    Menu()->hide();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(m_monitor->IniPath())});
}

void WindowCommandsTest::systemMenu()
{
    COstrelaDlg& dlg = *m_monitor->dlg;
    // The list's viewport and button 1003 must not produce a system menu.
    QVERIFY(!OpenSystemMenu(m_monitor->List(101)->viewport()));
    QVERIFY(!OpenSystemMenu(dlg.findChild<QPushButton*>("1003")));

    QMenu* menu = OpenSystemMenu(m_monitor->Label(IDC_ROBOT_STATE));
    QVERIFY(menu);
    const QString items = QStringLiteral("61728 이전 크기로(&R) (grayed) | 61472 최소화(&N) | 61536 닫기(&C) | - | "
                                         "16 Ostrela 정보(&A)...");
    QCOMPARE(Items(menu), items);
    menu->hide();
    // A right click elsewhere returns the same menu object with the same items, so the menu is
    // reused rather than rebuilt.
    QCOMPARE(OpenSystemMenu(dlg.findChild<QWidget*>("102"), QPoint(2, 2)), menu);
    QCOMPARE(Items(menu), items);

    // 61472 is the minimise item. The window stays visible while minimised, unlike hiding from the
    // tray.
    menu->findChild<QAction*>("61472")->trigger();
    menu->hide();
    QTRY_VERIFY(dlg.isMinimized());
    QVERIFY(dlg.isVisible());
    // 0xF120 is 61728, the id of the restore item that is grayed in the menu above while the
    // window is not minimised.
    dlg.OnSysCommand(0xF120);
    QTRY_VERIFY(!dlg.isMinimized());
}

void WindowCommandsTest::aboutBoxOpensFor16To31_data()
{
    // How the box is closed: "enter", "button", "escape" or "close".
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");

    // Ids outside 16 to 31 open no box; -1 means finished was never emitted.
    QTest::newRow("0") << 0 << "" << -1;
    QTest::newRow("15") << 15 << "" << -1;
    QTest::newRow("16, Enter") << 16 << "enter" << int(QDialog::Accepted);
    QTest::newRow("17, button") << 17 << "button" << int(QDialog::Accepted);
    QTest::newRow("24, Esc") << 24 << "escape" << int(QDialog::Rejected);
    QTest::newRow("31, close box") << 31 << "close" << int(QDialog::Rejected);
    QTest::newRow("32") << 32 << "" << -1;
    QTest::newRow("move") << 0xF010 << "" << -1;
}

// The box blocks the main window while it is open, and the main window is
// unchanged by it.
void WindowCommandsTest::aboutBoxOpensFor16To31()
{
    QFETCH(int, id);
    QFETCH(QString, how);
    QFETCH(int, result);

    COstrelaDlg& dlg = *m_monitor->dlg;
    const QRect geometry = dlg.geometry();
    // Changed only by the box's finished signal; stays -1 when no box appears.
    int closed = -1;
    const ModalBox run = RunModalBox([&] { dlg.OnSysCommand(id); },
                                     [&](QDialog* box) {
                                         // Captures closed by reference; the lambda runs while
                                         // run's box is still open, so the value is set before the
                                         // checks below.
                                         connect(box, &QDialog::finished, this, [&](int code) { closed = code; });
                                         if (how == u"enter")
                                             QTest::keyClick(box, Qt::Key_Return);
                                         else if (how == u"button")
                                             QTest::mouseClick(box->findChild<QPushButton*>("1"), Qt::LeftButton);
                                         else if (how == u"escape")
                                             QTest::keyClick(box, Qt::Key_Escape);
                                         else
                                             box->close();
                                     });

    QVERIFY(!run.timedOut);
    QCOMPARE(run.shown, result != -1);
    // Blocks() must be true exactly when a box was shown, and false when none appeared.
    QCOMPARE(run.Blocks(), run.shown);
    QCOMPARE(closed, result);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(dlg.isVisible() && !dlg.isMinimized());
    // Opening and closing the box must not move or resize the main window.
    QCOMPARE(dlg.geometry(), geometry);
    QCOMPARE(dlg.result(), 0);
}

void WindowCommandsTest::aboutBoxContents()
{
    COstrelaDlg& dlg = *m_monitor->dlg;
    QStringList seen;
    const ModalBox run = RunModalBox([&] { dlg.OnSysCommand(IDM_ABOUTBOX); }, [&](QDialog* box) {
        // Rounded half up per the comment below: a width of 170 units × 7/4 = 297.5 gives 298, and
        // a height of 62 × 17/8 = 131.75 gives 132.
        seen << box->windowTitle() << QStringLiteral("0,0 %1x%2").arg(box->width()).arg(box->height());
        // Direct children only, so widgets nested inside those controls are not listed.
        for (QWidget* control : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QString line = control->objectName() + ' ' + control->metaObject()->className() + ' ';
            if (auto* label = qobject_cast<QLabel*>(control))
                line += label->pixmap().isNull() ? label->text() : QStringLiteral("icon");
            if (auto* button = qobject_cast<QPushButton*>(control))
                line += button->text() + (button->isDefault() ? " default" : "");
            const QRect rect = control->geometry();
            seen << line + QStringLiteral(" %1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
        }

        // The main window goes on polling behind the box.
        m_monitor->Publish(Request(QStringLiteral("idle"), QStringLiteral("behind the box")));
        QTRY_VERIFY(m_monitor->Lines(101).join(u'\n').contains(QStringLiteral("behind the box")));
        // The box must still be the active modal widget after the main window has updated behind
        // it.
        QCOMPARE(QApplication::activeModalWidget(), box);
        QTest::keyClick(box, Qt::Key_Return);
    });
    // The box must have blocked the caller and closed on Return before the timeout.
    QVERIFY(run.Blocks() && !run.timedOut);
    QVERIFY(!QApplication::activeModalWidget());

    // Worked out from the template in dialog units with the pinned font's
    // 7/4 pixel by 17/8 pixel per unit, rounded half up: the box (0, 0, 170, 62),
    // the icon (14, 14, 21, 20), the text (42, 14, 114, 8), the button (113, 41, 50, 14).
    QCOMPARE(seen, QStringList({"Ostrela 정보", "0,0 298x132", "-1 QLabel icon 25,30 37x43",
                                "-1 QLabel Ostrela, 버전 1.0 74,30 200x17", "1 QPushButton 확인 default 198,87 88x30"}));
}

// Needs a full QApplication because the cases build and click real widgets.
QTEST_MAIN(WindowCommandsTest)
#include "WindowCommandsTest.moc"
