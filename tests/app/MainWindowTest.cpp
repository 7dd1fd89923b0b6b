/*
 * Drives the monitor's main window through one shared fixture, and the real program as child
 * processes. It checks the controls and their pixel places, the shrinking status texts and the
 * settings file the program writes. It also covers the command-line folder rules, the
 * single-instance start, the five log lists, the message box a double click opens and every way of
 * closing the window. The clock is fixed so that every logged line starts with the same time, and
 * most list cases first clear the list they use, because the lists are shared across cases.
 */
#include "FakeClock.h"
#include "ChildProcess.h"
#include "MessageBox.h"
#include "ModalBox.h"
#include "MonitorFixture.h"
#include "Resource.h"
#include "StaticText.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextLayout>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Every log line starts with this time and two spaces, since initTestCase fixes the clock at it.
const QString fixedTime = QStringLiteral("12:34:56");

// Whether the box shows the warning icon of the style.
bool ShowsWarningIcon(const QDialog* box)
{
    // The icon is rendered at the style's message-box icon size so that its image can equal a
    // label's pixmap pixel for pixel.
    const int size = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
    const QImage warning = box->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, box).pixmap(size).toImage();
    const QList<QLabel*> labels = box->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(),
                       [&](const QLabel* label) { return label->pixmap().toImage() == warning; });
}

// Runs `action`, which may open a message box modal to the window; the box is
// read and closed. Returns its title, its text and whether it shows the
// warning icon, or "not modal" for a box that does not block the window.
QStringList RunClosingMessageBoxes(const std::function<void()>& action)
{
    QStringList boxes;
    // Each dialog handed over adds three entries: its title, its text or "not a message box", and
    // whether it shows the warning icon.
    const ModalBox run = RunModalBox(action, [&](QDialog* dialog) {
        auto* box = qobject_cast<platform::MessageBox*>(dialog);
        boxes << dialog->windowTitle() << (box ? box->Text() : QStringLiteral("not a message box"))
              << (ShowsWarningIcon(dialog) ? QStringLiteral("warning") : QStringLiteral("no warning icon"));
    });
    // A box that showed without blocking adds "not modal"; when no box shows at all the list stays
    // empty, which callers compare with an empty list.
    if (run.shown && !run.Blocks())
        boxes << QStringLiteral("not modal");
    return boxes;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void controls_data();
    void controls();
    void statusTextsShrinkToFit_data();
    void statusTextsShrinkToFit();
    void statusTextFitsEachNewText();
    void window();
    void settingsFileAndConnectionLog();
    void buildFilePath_data();
    void buildFilePath();
    void qtOptionsLeaveTheSettingsFolder_data();
    void qtOptionsLeaveTheSettingsFolder();
    void secondStartEndsAtOnce();
    void anyExecutableNameStarts();

    void logLines_data();
    void logLines();
    void logTypes_data();
    void longTextsStayWhole_data();
    void longTextsStayWhole();
    void logTypes();
    void buttonsWorkOnTheShownList();
    void horizontalExtentOnlyGrows();
    void hiddenListShowsItsLastLine();
    void longLinesShowWhole_data();
    void longLinesShowWhole();
    void shownListMatchesItsLines_data();
    void shownListMatchesItsLines();
    void lineBreaksShowOnOneRow_data();
    void lineBreaksShowOnOneRow();
    void rowsDrawAsWholeLines_data();
    void rowsDrawAsWholeLines();
    void doubleClickShowsTheLine_data();
    void doubleClickShowsTheLine();
    void doubleClickBoxShowsLongLines_data();
    void doubleClickBoxShowsLongLines();

    void exits_data();
    void exits();

private:
    void ResetList(int id);
    // Runs steps on the general list, as logLines_data describes them, plus
    // "wide", which logs a line of 200 W; afterStep gets the index of the
    // step's last word.
    void RunListSteps(const QString& steps, const std::function<void(int)>& afterStep = {});
    // Whether the window shows the list, its scroll bars included, as
    // drawing the list anew draws it, once the window has caught up.
    static bool ShowsAsDrawn(QWidget* list);

    FakeClock m_clock;
    // One fixture for the cases that share a running window; cases that need a fresh program or
    // settings file make their own.
    std::unique_ptr<MonitorFixture> m_monitor;
};

void MainWindowTest::initTestCase()
{
    m_monitor = std::make_unique<MonitorFixture>();
    m_monitor->Start();
    m_clock.SetTime(QDateTime(QDate(2024, 5, 6), QTime::fromString(fixedTime)));
}

void MainWindowTest::cleanupTestCase()
{
    m_monitor.reset();
}

// The places in pixels, worked out from the dialog template in dialog units
// for Noto Sans CJK KR at 9 points on a 96 dpi screen (the font the test pins):
// 12 pixels high, a line of 17 pixels, and the 52 letters A-Z a-z 365 pixels
// wide, so a horizontal unit is (365 / 26 + 1) / 2 / 4 = 7/4 pixel and a
// vertical one 17/8 pixel, rounded half up. The robot state at (8, 24, 172, 44):
// 8 * 7/4 = 14, 24 * 17/8 = 51, 172 * 7/4 = 301, 44 * 17/8 = 93.5, so 94.
void MainWindowTest::controls_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("pixels");
    // -1 stands for a control whose font sets no pixel size; QFont::pixelSize reports -1 for a
    // font sized in points.
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("border");

    const QString label = QStringLiteral("platform::StaticText");
    const QString button = QStringLiteral("QPushButton");
    QTest::newRow("robot state") << 1005 << label << "" << QRect(14, 51, 301, 94) << 80 << true;
    QTest::newRow("robot detail") << 1007 << label << "" << QRect(14, 145, 301, 34) << 24 << true;
    QTest::newRow("call state") << 1006 << label << "" << QRect(343, 51, 168, 43) << 32 << true;
    QTest::newRow("call detail") << 1008 << label << "" << QRect(343, 94, 168, 34) << 24 << true;
    // The tab control keeps the point-sized font, and its rectangle is also the base for the five
    // lists' rectangles checked in window.
    QTest::newRow("tabs") << 1001 << QStringLiteral("QTabWidget") << "" << QRect(14, 213, 536, 200) << -1 << false;
    QTest::newRow("clear") << 1003 << button << QStringLiteral("지우기") << QRect(14, 417, 84, 26) << -1 << false;
    QTest::newRow("scroll end") << 1004 << button << QStringLiteral("끝으로") << QRect(105, 417, 84, 26) << -1
                                << false;
    QTest::newRow("cancel") << 2 << button << QStringLiteral("감추기") << QRect(462, 425, 91, 26) << -1 << false;
    // The two captions have no frame and a fixed text; the boxed status labels start out empty.
    QTest::newRow("robot caption") << 1010 << label << QStringLiteral("로봇:") << QRect(14, 17, 301, 34) << 32
                                   << false;
    QTest::newRow("call caption") << 1011 << label << QStringLiteral("환자 호출:") << QRect(343, 17, 168, 34) << 32
                                  << false;
    QTest::newRow("receive status") << 1009 << label << "" << QRect(343, 145, 168, 34) << 24 << false;
}

void MainWindowTest::controls()
{
    QFETCH(int, id);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QRect, pixels);
    QFETCH(int, pixelSize);
    QFETCH(bool, border);

    // Controls are found as children of the client widget named "102", each by its id as object
    // name.
    QWidget* client = m_monitor->dlg->findChild<QWidget*>(QStringLiteral("102"));
    QVERIFY(client);
    // Direct children only, so widgets nested inside the tab control or other controls are not
    // picked up.
    QWidget* control = client->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
    QVERIFY(control);
    QCOMPARE(control->metaObject()->className(), className);
    QCOMPARE(control->geometry(), pixels);
    if (auto* labelControl = qobject_cast<QLabel*>(control)) {
        // Only the captions' texts are compared; the table gives the status labels no text.
        if (id == IDC_ROBOT_CAPTION || id == IDC_CALL_CAPTION)
            QCOMPARE(labelControl->text(), text);
        QCOMPARE(labelControl->textFormat(), Qt::PlainText);
        QCOMPARE(labelControl->alignment(), Qt::AlignCenter);
        QCOMPARE(labelControl->frameShape() == QFrame::Box, border);
    }
    if (auto* buttonControl = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(buttonControl->text(), text);
        QCOMPARE(buttonControl->focusPolicy(), Qt::StrongFocus);
    }
    // A tabled -1 is compared too, so a control meant to keep the point-sized font must not set a
    // pixel size.
    QCOMPARE(control->font().pixelSize(), pixelSize);
    // Controls with their own pixel size still take the client font's family and weight.
    if (pixelSize > 0) {
        QCOMPARE(control->font().families(), client->font().families());
        QCOMPARE(control->font().weight(), client->font().weight());
    }
}

void MainWindowTest::statusTextsShrinkToFit_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    // Whether the text needs a size smaller than the tabled one to fit its box.
    QTest::addColumn<bool>("shrinks");

    QTest::newRow("robot state, long") << 1005 << QStringLiteral("안내 중(시작)") << true;
    QTest::newRow("robot state, short") << 1005 << QStringLiteral("대기 중") << false;
    QTest::newRow("call state, long") << 1006 << QStringLiteral("남은 호출 수: 3개") << true;
    QTest::newRow("call state, short") << 1006 << QStringLiteral("3개") << false;
    QTest::newRow("robot detail, long") << 1007 << QStringLiteral("[Kimberly-Anne Fitzgerald-Montgomery]님") << true;
    QTest::newRow("robot detail, short") << 1007 << QStringLiteral("[Kim]님") << false;
    QTest::newRow("call detail, long") << 1008 << QStringLiteral("[Fitzgerald-Montgomery] 님 (취소)") << true;
    QTest::newRow("call detail, short") << 1008 << QStringLiteral("[Lee] 님 (추가)") << false;
    // Both receive-status texts need shrinking in that box at 24 pixels.
    QTest::newRow("receive status") << 1009 << QStringLiteral("last receive: 15:42:50 (0)") << true;
    QTest::newRow("receive status before the first request") << 1009 << QStringLiteral("init: 15:42:50 (59)") << true;
    // An empty text fits at any size, so the tabled size is kept.
    QTest::newRow("empty") << 1005 << QString() << false;
}

// A text too wide for its box is drawn in the largest smaller pixel size that
// fits, with blank columns left and right inside the frame; font() keeps the
// size of its table.
void MainWindowTest::statusTextsShrinkToFit()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(bool, shrinks);

    // Label returns the control by id; it must be a StaticText for DrawingFont to be called.
    auto* control = qobject_cast<platform::StaticText*>(m_monitor->Label(id));
    QVERIFY(control);
    const int tabled = control->font().pixelSize();
    control->setText(text);
    // Read after setText, because the drawing font is worked out for the text that is set.
    const QFont drawing = control->DrawingFont();
    // contentsRect is the box inside the frame, the width the text must fit.
    const QRect box = control->contentsRect();
    // The text's advance in the control's own font at a given pixel size.
    const auto advance = [&](int pixelSize) {
        QFont font = control->font();
        font.setPixelSize(pixelSize);
        return QFontMetrics(font).horizontalAdvance(text);
    };
    QCOMPARE(control->font().pixelSize(), tabled);
    QCOMPARE(drawing.families(), control->font().families());
    // The text shrinks exactly when the table says it does.
    QCOMPARE(drawing.pixelSize() < tabled, shrinks);
    QVERIFY(advance(drawing.pixelSize()) <= box.width());
    // For a shrunk text one pixel more must no longer fit, so the chosen size is the largest that
    // fits: if 21 fits, 22 must not.
    if (shrinks)
        QVERIFY(advance(drawing.pixelSize() + 1) > box.width());

    if (!text.isEmpty()) {
        // The leftmost and rightmost columns inside the box that hold a dark pixel, gray below
        // 128, in the grabbed control.
        const QImage image = control->grab().toImage();
        int left = image.width();
        int right = -1;
        for (int x = box.left(); x <= box.right(); ++x) {
            for (int y = box.top(); y <= box.bottom(); ++y) {
                if (qGray(image.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        // Ink must stay off both edge columns of the box, so the text is neither cut off nor
        // touching the frame.
        QVERIFY2(left > box.left() && right < box.right(),
                 qPrintable(QStringLiteral("ink from %1 to %2 in %3 to %4").arg(left).arg(right).arg(box.left()).arg(box.right())));
    }
    // Clears the text, so later cases find the shared label empty.
    control->clear();
}

// Each text that replaces the one before is drawn in the largest pixel size
// at which it fits, whatever size the text before it needed: a counter that
// gains a digit, a text that no longer needs to shrink, one that must shrink
// much further.
void MainWindowTest::statusTextFitsEachNewText()
{
    auto* control = qobject_cast<platform::StaticText*>(m_monitor->Label(IDC_RECEIVE_STATUS));
    QVERIFY(control);
    const QRect box = control->contentsRect();
    // The largest size, counting down from the font's actual pixel size to 2, whose resolved pixel
    // size fits the box height and whose advance fits its width; 1 when none fits.
    const auto largestFitting = [&](const QString& text) {
        QFont font = control->font();
        // QFontInfo gives the size actually used, which for a font sized in points is that size in
        // pixels.
        for (int size = QFontInfo(font).pixelSize(); size > 1; --size) {
            font.setPixelSize(size);
            if (QFontInfo(font).pixelSize() <= box.height() && QFontMetrics(font).horizontalAdvance(text) <= box.width())
                return size;
        }
        return 1;
    };
    // Each text needs a fit different from the one before: "(9)" to "(10)" gains a digit, then
    // eight digits, then a short "ok", 200 W far too wide, and back. "(8)" and "(9)" share a shape
    // when the digits are equally wide.
    const QStringList texts = {
        QStringLiteral("last receive: 15:42:50 (8)"),  QStringLiteral("last receive: 15:42:50 (9)"),
        QStringLiteral("last receive: 15:42:50 (10)"), QStringLiteral("last receive: 15:42:50 (10000000)"),
        QStringLiteral("ok"),                          QStringLiteral("init: 15:42:50 (59)"),
        QString(200, u'W'),                            QStringLiteral("last receive: 15:42:50 (0)"),
    };
    for (const QString& text : texts) {
        control->setText(text);
        // Both sides are compared as the pixel size QFontInfo resolves.
        QCOMPARE(QFontInfo(control->DrawingFont()).pixelSize(), largestFitting(text));
    }
    control->clear();
}

void MainWindowTest::window()
{
    COstrelaDlg& dlg = *m_monitor->dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Ostrela (ver 0.7.101)"));
    // No maximise button, and a fixed size because the minimum equals the maximum.
    QVERIFY(!(dlg.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(dlg.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());

    QWidget* client = dlg.findChild<QWidget*>(QStringLiteral("102"));
    const QFont font = client->font();
    QCOMPARE(font.pointSize(), 9);
    QVERIFY(font.families().contains(QStringLiteral("Noto Sans CJK KR")));
    // QFontInfo checks the family actually resolved, not only the requested list, so a font that
    // is not installed fails here.
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Noto Sans CJK KR"));
    QCOMPARE(QFontInfo(font).pixelSize(), 12);
    // The client area in pixels, the frame for every rectangle in controls_data.
    QCOMPARE(client->size(), QSize(560, 455));

    auto* menuBar = dlg.findChild<QMenuBar*>();
    QVERIFY(menuBar);
    QCOMPARE(menuBar->actions().size(), 1);
    QCOMPARE(menuBar->actions()[0]->text(), QStringLiteral("프로그램"));
    QStringList items;
    // Each item as its object name and text, with separators as "-", so ids, texts and order are
    // checked together.
    for (const QAction* action : menuBar->actions()[0]->menu()->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->objectName() + ' ' + action->text());
    QCOMPARE(items, QStringList({"32776 INI 파일 열기", "-", "32771 보이기 / 감추기", "-", "32772 시작 프로그램 사용",
                                 "-", "57665 종료"}));

    auto* tab = client->findChild<QTabWidget*>(QStringLiteral("1001"));
    QStringList tabs;
    for (int i = 0; i < tab->count(); ++i)
        tabs << tab->tabText(i);
    QCOMPARE(tabs, QStringList({"일반", "mqtt", "publish", "subscribe", "log"}));
    QCOMPARE(tab->currentIndex(), 0);
    // Lists 101 to 105 belong to the five tabs in order, and only the first tab's list is visible
    // at the start.
    for (int id = 101; id <= 105; ++id) {
        platform::ListBox* list = m_monitor->List(id);
        QVERIFY(list);
        QCOMPARE(list->parentWidget(), client);
        // Each list lies inside the tab control's rectangle, 20 pixels in from the sides, 40 from
        // the top and 10 from the bottom.
        QCOMPARE(list->geometry(), tab->geometry().adjusted(20, 40, -20, -10));
        QCOMPARE(list->isVisible(), id == 101);
        QCOMPARE(list->font(), font);
    }

    auto* tray = dlg.findChild<QSystemTrayIcon*>(QStringLiteral("128"));
    QVERIFY(tray && tray->isVisible() && !tray->icon().isNull());
    QVERIFY(!dlg.windowIcon().isNull());
}

void MainWindowTest::settingsFileAndConnectionLog()
{
    // A fresh fixture whose settings file holds only the port, so every other setting comes from
    // its default.
    MonitorFixture monitor(QStringLiteral("[RobotMqttService]\r\nport=%1\r\n"), true);
    monitor.Start();
    const QString port = QString::number(monitor.broker.Port());
    // List 102, the mqtt tab, gets the connection lines.
    const QStringList connectLines = monitor.Lines(102);
    QCOMPARE(connectLines.size(), 2);
    QCOMPARE(connectLines[0], QStringLiteral("%1  connect(127.0.0.1:%2)").arg(fixedTime, port));
    QCOMPARE(connectLines[1], QStringLiteral("%1  connection success").arg(fixedTime));

    const auto settings = [&] {
        QFile file(monitor.IniPath());
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        // The file must start with FF FE, the UTF-16 little-endian mark; the rest is read as
        // UTF-16 units, and the division drops an odd last byte.
        if (!bytes.startsWith("\xFF\xFE"))
            return QStringLiteral("no FF FE");
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    };
    // Connecting read "ip" with its default and wrote it back after the port; "reconnect-sec" is
    // not there yet, since it is first read only once the connection has been lost.
    QCOMPARE(settings(), QStringLiteral("[RobotMqttService]\r\nport=%1\r\nip=127.0.0.1\r\n").arg(port));

    monitor.broker.Stop();
    // Once the broker stops, the third line must tell of the lost connection.
    QTRY_COMPARE(monitor.Lines(102).value(2), QStringLiteral("%1  connection lost").arg(fixedTime));
    // The reconnect wait then reads "reconnect-sec", and its default 60 is appended.
    QTRY_COMPARE(settings(),
                 QStringLiteral("[RobotMqttService]\r\nport=%1\r\nip=127.0.0.1\r\nreconnect-sec=60\r\n").arg(port));
}

void MainWindowTest::buildFilePath_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("directory");

    // With no usable folder argument, the settings file lies beside the program.
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString current = QDir::currentPath();
    QTest::newRow("none") << QStringList{} << programDir;
    QTest::newRow("only flags") << QStringList{"/startup", "-v"} << programDir;
    // The empty argument is taken as the folder argument and leaves the program's folder; "conf"
    // after it is not looked at.
    QTest::newRow("empty argument") << QStringList{"", "conf"} << programDir;
    QTest::newRow("relative") << QStringList{"conf"} << current + "/conf";
    QTest::newRow("relative, trailing separator") << QStringList{"conf/"} << current + "/conf";
    // Paths are cleaned up, so "./conf//sub/" gives the current folder plus "/conf/sub".
    QTest::newRow("relative, doubled separators") << QStringList{"./conf//sub/"} << current + "/conf/sub";
    QTest::newRow("absolute") << QStringList{"/srv/robot/conf"} << "/srv/robot/conf";
    QTest::newRow("absolute, trailing separator") << QStringList{"/srv/robot/conf/"} << "/srv/robot/conf";
    // Only the first folder argument counts.
    QTest::newRow("first of two") << QStringList{"first", "/srv/second"} << current + "/first";
    QTest::newRow("after a flag") << QStringList{"/startup", "conf"} << current + "/conf";
    QTest::newRow("after a dash flag") << QStringList{"-x", "/srv/robot"} << "/srv/robot";
    // A slash and one word counts as a flag, unless it ends with a separator or names an existing
    // folder, as the two rows below show.
    QTest::newRow("one word after a slash is a flag") << QStringList{"/data"} << programDir;
    QTest::newRow("top-level folder with its separator") << QStringList{"/data/"} << "/data";
    // A folder directly under the root that exists on every Linux system.
    QTest::newRow("existing top-level folder") << QStringList{"/tmp"} << "/tmp";
    QTest::newRow("existing top-level folder after a flag") << QStringList{"/startup", "/tmp"} << "/tmp";
}

void MainWindowTest::buildFilePath()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, directory);
    // The program path goes first, as argv holds it; the rows without a folder still expect
    // applicationDirPath, not this path's folder.
    arguments.prepend(QStringLiteral("/opt/monitor/Ostrela"));
    QCOMPARE(COstrelaDlg::BuildFilePath(arguments, QStringLiteral("Ostrela.ini")), directory + "/Ostrela.ini");
}

namespace {

// The real program's environment: offscreen, with a private folder for its
// single-instance socket.
QProcessEnvironment ProgramEnvironment(const QString& runtimeDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    // The offscreen platform lets the program show its window with no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

} // namespace

void MainWindowTest::qtOptionsLeaveTheSettingsFolder_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("-session") << "-session";
    QTest::newRow("-style") << "-style";
}

// QApplication takes its own options and their values out of the command
// line; the folder after such an option is the settings folder all the same.
void MainWindowTest::qtOptionsLeaveTheSettingsFolder()
{
    QFETCH(QString, option);
    TempBroker broker;
    QTemporaryDir sockets, programDir, settingsDir;
    const QString program = programDir.filePath(QStringLiteral("Ostrela"));
    // The program gets a folder of its own, so a settings file beside it can be watched for writes
    // it must not get.
    QVERIFY(QFile::copy(OSTRELA_EXECUTABLE, program));
    const QString besideProgram = programDir.filePath(QStringLiteral("Ostrela.ini"));
    const QString inFolder = settingsDir.filePath(QStringLiteral("Ostrela.ini"));
    QVERIFY(broker.WriteSettingsFile(besideProgram));
    // Both places get the same file; only the one in the folder argument may gain the default
    // "ip".
    QVERIFY(broker.WriteSettingsFile(inFolder));
    const auto content = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray written = content(inFolder);

    // The folder stands right where the option's value would stand, and the program must still
    // find its settings file in it.
    ChildProcess running(program, {option, settingsDir.path() + '/'}, ProgramEnvironment(sockets.path()));
    // A SUBSCRIBE in the broker's log means the program has connected, so its start-up reads are
    // done.
    QVERIFY(broker.WaitForLog(QStringLiteral("Received SUBSCRIBE from ostrela"), 10000));
    QVERIFY(content(inFolder).contains("ip=127.0.0.1"));
    // The file beside the program is byte for byte as it was written.
    QCOMPARE(content(besideProgram), written);
}

void MainWindowTest::secondStartEndsAtOnce()
{
    TempBroker broker;
    QTemporaryDir sockets, firstDir, secondDir;
    QVERIFY(broker.WriteSettingsFile(firstDir.filePath(QStringLiteral("Ostrela.ini"))));

    ChildProcess first(OSTRELA_EXECUTABLE, {firstDir.path()}, ProgramEnvironment(sockets.path()));
    QVERIFY(broker.WaitForLog(QStringLiteral("Received SUBSCRIBE from ostrela"), 10000));

    // The same runtime folder as the first instance, so the second one finds the first running.
    ChildProcess second(OSTRELA_EXECUTABLE, {secondDir.path()}, ProgramEnvironment(sockets.path()));
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The second instance never created a settings file in its folder.
    QVERIFY(!QFile::exists(secondDir.filePath(QStringLiteral("Ostrela.ini"))));
    // Only the first instance ever connected to the broker.
    QCOMPARE(broker.Log().count(QStringLiteral(" as ostrela ")), 1);
    QCOMPARE(first.state(), QProcess::Running);
}

void MainWindowTest::anyExecutableNameStarts()
{
    TempBroker broker;
    QTemporaryDir sockets, programDir;
    // A copy under another name and suffix; its settings file takes the base name with ".ini" and
    // lies beside it.
    const QString renamed = programDir.filePath(QStringLiteral("monitor-2.bin"));
    QVERIFY(QFile::copy(OSTRELA_EXECUTABLE, renamed));
    QFile ini(programDir.filePath(QStringLiteral("monitor-2.ini")));
    QVERIFY(broker.WriteSettingsFile(ini.fileName()));

    // Only a flag is given, so the settings folder is the program's own.
    ChildProcess program(renamed, {"/startup"}, ProgramEnvironment(sockets.path()));
    QVERIFY(broker.WaitForLog(QStringLiteral("Received SUBSCRIBE from ostrela"), 10000));
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("ip=127.0.0.1"));
}

void MainWindowTest::ResetList(int id)
{
    platform::ListBox* list = m_monitor->List(id);
    list->clear();
    // An empty list has no selected line, which reads as -1.
    QCOMPARE(list->SelectedLine(), -1);
}

void MainWindowTest::RunListSteps(const QString& steps, const std::function<void(int)>& afterStep)
{
    platform::ListBox* list = m_monitor->List(101);
    const QStringList words = steps.split(' ');
    int next = 1;
    // Stops at the first failure, so a failed check in afterStep does not pile up later ones.
    for (int i = 0; i < words.size() && !QTest::currentTestFailed(); ++i) {
        const QString& word = words[i];
        if (word == u"add") {
            // A word that takes a number reads the next word and moves i past it; lines are
            // numbered from 1 across the whole run.
            for (int n = words[++i].toInt(); n > 0; --n)
                m_monitor->dlg->OnLog(0, QStringLiteral("line %1").arg(next++).toStdString());
        } else if (word == u"select") {
            list->SelectLine(words[++i].toInt());
        } else if (word == u"deselect") {
            list->clearSelection();
        } else if (word == u"end") {
            // Clicks the buttons by their ids: 1004 is "끝으로" and 1003 is "지우기", as controls_data
            // names them.
            QTest::mouseClick(m_monitor->dlg->findChild<QPushButton*>("1004"), Qt::LeftButton);
        } else if (word == u"clear") {
            QTest::mouseClick(m_monitor->dlg->findChild<QPushButton*>("1003"), Qt::LeftButton);
        } else if (word == u"wide") {
            m_monitor->dlg->OnLog(0, QString(200, u'W').toStdString());
        }
        // afterStep gets the index of the last word read, e.g. 1 after "add 5".
        if (afterStep)
            afterStep(i);
    }
}

void MainWindowTest::logLines_data()
{
    // Steps on the general list: "add N" logs N numbered lines, "select K"
    // selects line K, "deselect" clears the selection, "end" and "clear" press
    // the buttons "끝으로" and "지우기".
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("count");
    // The selected line's index, or -1 for none.
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    // A new line is selected while the list is empty or its last line is selected, so the list
    // follows its end.
    QTest::newRow("empty list follows") << "add 1" << 1 << 0 << "line 1" << "line 1";
    QTest::newRow("follows every new line") << "add 3" << 3 << 2 << "line 1" << "line 3";
    QTest::newRow("101st line drops the first") << "add 101" << 100 << 99 << "line 2" << "line 101";
    QTest::newRow("cap holds on") << "add 130" << 100 << 99 << "line 31" << "line 130";
    // With another line selected, new lines leave that selection at index 2.
    QTest::newRow("another line selected") << "add 5 select 2 add 3" << 8 << 2 << "line 1" << "line 8";
    QTest::newRow("no line selected") << "add 5 deselect add 1" << 6 << -1 << "line 1" << "line 6";
    // Selecting the last line again, index 4 of 5, resumes following, so index 5 is selected after
    // one more line.
    QTest::newRow("last line selected again") << "add 5 select 1 select 4 add 1" << 6 << 5 << "line 1"
                                              << "line 6";
    QTest::newRow("end resumes following") << "add 5 select 1 end add 2" << 7 << 6 << "line 1" << "line 7";
    QTest::newRow("end on an empty list") << "end" << 0 << -1 << "" << "";
    QTest::newRow("selected line dropped by the cap") << "add 100 select 0 add 1" << 100 << -1 << "line 2"
                                                      << "line 101";
    QTest::newRow("full and following") << "add 100 end add 1" << 100 << 99 << "line 2" << "line 101";
    QTest::newRow("clear empties and follows again") << "add 5 select 1 clear add 1" << 1 << 0 << "line 6"
                                                     << "line 6";
}

void MainWindowTest::logLines()
{
    QFETCH(QString, steps);
    QFETCH(int, count);
    QFETCH(int, selected);
    QFETCH(QString, first);
    QFETCH(QString, last);

    ResetList(101);
    platform::ListBox* list = m_monitor->List(101);
    RunListSteps(steps);
    const QStringList lines = m_monitor->Lines(101);
    QCOMPARE(lines.size(), count);
    QCOMPARE(list->SelectedLine(), selected);
    const QString prefix = fixedTime + "  ";
    // QStringList::value gives an empty string past either end, so an empty list compares with an
    // empty first and last.
    QCOMPARE(lines.value(0), first.isEmpty() ? first : prefix + first);
    QCOMPARE(lines.value(count - 1), last.isEmpty() ? last : prefix + last);
}

void MainWindowTest::logTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("listId");
    // Types 1 to 4 go to lists 102, 104, 103 and 105, so received lines land in subscribe and
    // published lines in publish.
    QTest::newRow("connection") << 1 << 102;
    QTest::newRow("received") << 2 << 104;
    QTest::newRow("published") << 3 << 103;
    QTest::newRow("library") << 4 << 105;
    // Any other type, whether zero, above 4 or negative, lands in the general list.
    QTest::newRow("zero") << 0 << 101;
    QTest::newRow("five") << 5 << 101;
    QTest::newRow("negative") << -1 << 101;
}

void MainWindowTest::logTypes()
{
    QFETCH(int, type);
    QFETCH(int, listId);
    // Each list's lines before the call, to show that only one list gains a line.
    QStringList before[5];
    for (int id = 101; id <= 105; ++id)
        before[id - 101] = m_monitor->Lines(id);

    // The text ends at an embedded zero byte.
    m_monitor->dlg->OnLog(type, std::string("type ") + std::to_string(type) + std::string("\0tail", 5));

    for (int id = 101; id <= 105; ++id) {
        QStringList expected = before[id - 101];
        if (id == listId)
            expected << QStringLiteral("%1  type %2").arg(fixedTime).arg(type);
        // Only the last three lines are compared, since a full list drops its first line as it
        // gains one.
        QCOMPARE(m_monitor->Lines(id).mid(std::max<qsizetype>(0, m_monitor->Lines(id).size() - 3)),
                 expected.mid(std::max<qsizetype>(0, expected.size() - 3)));
        // Logging never switches tabs, so only list 101 stays visible.
        QCOMPARE(m_monitor->List(id)->isVisible(), id == 101);
    }
}

void MainWindowTest::longTextsStayWhole_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("shown");

    // 76 repeats of 20 bytes make 1,520, cut to 1,500, and "병동 끝" adds 10 UTF-8 bytes, three
    // syllables of three bytes and a space, for 1,510.
    const QByteArray raw = QByteArray("ward B, corridor 2; ").repeated(76).left(1500) + "병동 끝";
    QTest::newRow("raw payload of 1,510 bytes") << raw << QString::fromUtf8(raw);
    // Five characters, "안내 중 ", 600 times make 3,000.
    const QString korean = QStringLiteral("안내 중 ").repeated(600);
    QTest::newRow("3,000 characters") << korean.toUtf8() << korean;
    // Ten characters, "ward 7 병동 ", 6,500 times make 65,000.
    const QString mixed = QStringLiteral("ward 7 병동 ").repeated(6500);
    QTest::newRow("65,000 characters") << mixed.toUtf8() << mixed;
    // Past 64 K characters a line says how much of the text it leaves out;
    // it ends on a whole character.
    const QString limit(65535, u'a');
    // Of 100,000 bytes of y, 65,536 are kept, and 100,000 - 65,536 = 34,464 are counted as more.
    QTest::newRow("100,000 characters") << QByteArray(100000, 'y')
                                        << QString(65536, u'y') + QStringLiteral("… (34464 characters more)");
    // 65,535 a's are followed by an emoji of two UTF-16 units; keeping 65,536 units would split
    // it, so the cut falls before it, and the emoji, b and c count as 3 characters more.
    QTest::newRow("no half character at the end")
        << (limit + QStringLiteral("😀bc")).toUtf8() << limit + QStringLiteral("… (3 characters more)");
}

// A payload that is not a request is logged in "subscribe" as it came.
void MainWindowTest::longTextsStayWhole()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, shown);
    ResetList(104);
    // The topic lies under "server/", which the service subscribes to, but it is not a request
    // topic.
    m_monitor->Publish(payload, QStringLiteral("server/note"));
    // Waits until the message has come back through the broker.
    QTRY_COMPARE(m_monitor->Lines(104).size(), 1);
    QCOMPARE(m_monitor->Lines(104), QStringList{fixedTime + "  " + shown});
}

void MainWindowTest::buttonsWorkOnTheShownList()
{
    ResetList(101);
    ResetList(103);
    m_monitor->dlg->OnLog(0, "general");
    // An empty text still logs a line, the time and two spaces.
    m_monitor->dlg->OnLog(0, "");
    m_monitor->dlg->OnLog(3, "published");
    QCOMPARE(m_monitor->Lines(101), QStringList({fixedTime + "  general", fixedTime + "  "}));

    // "지우기" clears only the list on the current tab, the general one; the publish list keeps its
    // line.
    QTest::mouseClick(m_monitor->dlg->findChild<QPushButton*>("1003"), Qt::LeftButton);
    QVERIFY(m_monitor->Lines(101).isEmpty());
    QCOMPARE(m_monitor->Lines(103), QStringList({fixedTime + "  published"}));

    m_monitor->List(103)->clearSelection();
    // "끝으로" pressed on the general tab leaves list 103 without a selection.
    QTest::mouseClick(m_monitor->dlg->findChild<QPushButton*>("1004"), Qt::LeftButton);
    QCOMPARE(m_monitor->List(103)->SelectedLine(), -1);
}

void MainWindowTest::horizontalExtentOnlyGrows()
{
    auto* tab = m_monitor->dlg->findChild<QTabWidget*>("1001");
    platform::ListBox* general = m_monitor->List(101);
    platform::ListBox* published = m_monitor->List(103);
    const QString wide = QString(300, u'W');
    // The width of the logged line, time prefix included, in the list's font.
    const int wideWidth = QFontMetrics(general->font()).horizontalAdvance(fixedTime + "  " + wide);

    m_monitor->dlg->OnLog(0, wide.toStdString());
    QCOMPARE(general->HorizontalExtent(), wideWidth);
    // The scroll range covers the wide line: at least its width less the viewport's.
    QVERIFY(general->horizontalScrollBar()->maximum() >= wideWidth - general->viewport()->width());

    QTest::mouseClick(m_monitor->dlg->findChild<QPushButton*>("1003"), Qt::LeftButton);
    m_monitor->dlg->OnLog(0, "short");
    // Clearing the list does not shrink the extent; it stays at the widest line logged so far.
    QCOMPARE(general->HorizontalExtent(), wideWidth);
    QCOMPARE(general->horizontalScrollBar()->maximum(), wideWidth - general->viewport()->width());

    // The widest line dropped by the 100-line cap.
    m_monitor->dlg->OnLog(0, wide.toStdString());
    QVERIFY(general->horizontalScrollBar()->maximum() > wideWidth - general->viewport()->width());
    for (int line = 0; line < 100; ++line)
        m_monitor->dlg->OnLog(0, "short");
    // After 100 short lines the wide one has been dropped by the cap, yet the extent stays.
    QCOMPARE(general->HorizontalExtent(), wideWidth);
    QCOMPARE(general->horizontalScrollBar()->maximum(), wideWidth - general->viewport()->width());

    // A hidden list catches up when its tab is chosen.
    const int publishedBefore = published->HorizontalExtent();
    m_monitor->dlg->OnLog(3, (wide + wide).toStdString());
    // The extent is unchanged while the publish tab is hidden.
    QCOMPARE(published->HorizontalExtent(), publishedBefore);
    // Clicks the middle of tab 2, "publish".
    QTest::mouseClick(tab->findChild<QTabBar*>(), Qt::LeftButton, {},
                      tab->findChild<QTabBar*>()->tabRect(2).center());
    QCOMPARE(tab->currentIndex(), 2);
    QVERIFY(published->isVisible() && !general->isVisible());
    QCOMPARE(published->HorizontalExtent(),
             QFontMetrics(published->font()).horizontalAdvance(fixedTime + "  " + wide + wide));
    tab->setCurrentIndex(0);
    QVERIFY(general->isVisible() && !published->isVisible());
}

// Lines that a hidden list followed: when its tab is chosen, its last line is
// selected and in sight, and the list shows as drawn anew, also when it was
// shown before.
void MainWindowTest::hiddenListShowsItsLastLine()
{
    auto* tab = m_monitor->dlg->findChild<QTabWidget*>("1001");
    auto* tabBar = tab->findChild<QTabBar*>();
    platform::ListBox* library = m_monitor->List(105);
    ResetList(105);
    int next = 1;
    // Two rounds: 130 lines overfill the hidden list, then 3 more after it has already been shown
    // once.
    for (const int lines : {130, 3}) {
        QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(0).center());
        QTRY_VERIFY(!library->isVisible());
        for (int line = 0; line < lines; ++line)
            m_monitor->dlg->OnLog(4, QStringLiteral("library line %1").arg(next++).toStdString());

        QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(4).center());
        QTRY_VERIFY(library->isVisible());
        // The list is full at 100 lines, so the last one is at index 99 and carries the highest
        // number logged so far.
        QCOMPARE(library->SelectedLine(), 99);
        QCOMPARE(library->item(99)->text(), fixedTime + QStringLiteral("  library line %1").arg(next - 1));
        const QRect last = library->visualItemRect(library->item(99));
        // The last line's whole rectangle lies inside the viewport.
        QVERIFY2(library->viewport()->rect().contains(last),
                 qPrintable(QStringLiteral("last line at %1,%2 %3x%4")
                                .arg(last.x())
                                .arg(last.y())
                                .arg(last.width())
                                .arg(last.height())));
        QVERIFY(ShowsAsDrawn(library));
    }
    tab->setCurrentIndex(0);
}

void MainWindowTest::longLinesShowWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("Latin") << QString(600, u'W') + "END";
    QTest::newRow("Korean") << QString(600, u'한') + "끝";
}

// A line far wider than the list shows to the right edge of the list, and
// scrolled to its end shows its last characters.
void MainWindowTest::longLinesShowWhole()
{
    QFETCH(QString, text);
    ResetList(101);
    platform::ListBox* list = m_monitor->List(101);
    m_monitor->dlg->OnLog(0, text.toStdString());
    // The rightmost column with ink in the line's row.
    const auto inkEnd = [&] {
        const QImage image = list->viewport()->grab().toImage();
        // Only the part of the row inside the grabbed viewport is scanned.
        const QRect row = list->visualItemRect(list->item(0)).intersected(image.rect());
        int end = -1;
        for (int x = row.left(); x <= row.right(); ++x) {
            for (int y = row.top(); y <= row.bottom(); ++y) {
                if (qGray(image.pixel(x, y)) < 128)
                    end = x;
            }
        }
        return end;
    };
    const int width = list->viewport()->width();
    list->clearSelection();
    list->horizontalScrollBar()->setValue(0);
    // Ink must reach within 12 pixels of the right edge, at the start, at the end and half-way, so
    // the row is drawn out to the edge wherever it is scrolled.
    QVERIFY2(inkEnd() >= width - 12, qPrintable(QString::number(inkEnd())));
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    QVERIFY2(inkEnd() >= width - 12, qPrintable(QString::number(inkEnd())));
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum() / 2);
    QVERIFY2(inkEnd() >= width - 12, qPrintable(QString::number(inkEnd())));
    list->horizontalScrollBar()->setValue(0);
}

void MainWindowTest::shownListMatchesItsLines_data()
{
    // Steps on the general list, as in logLines; after each step but the
    // first, the window's pixels are checked.
    QTest::addColumn<QString>("steps");

    QTest::newRow("full and following") << "add 100 add 1 add 1 add 3";
    QTest::newRow("full, another line selected, scrolling sideways") << "wide add 99 select 95 add 1 add 2";
    QTest::newRow("full, scrolled to the top") << "add 100 select 0 deselect add 1 add 1";
    QTest::newRow("full, a wider line") << "add 100 wide add 1";
    QTest::newRow("filling up") << "add 95 add 3 add 4";
}

// What the window shows of the list, its scroll bars included, is what drawing
// the list anew shows, as lines come and go.
void MainWindowTest::shownListMatchesItsLines()
{
    QFETCH(QString, steps);

    ResetList(101);
    platform::ListBox* list = m_monitor->List(101);
    RunListSteps(steps, [&](int i) {
        // The first step is not checked: its last word is at index 0 for "wide" or 1 for "add
        // 100".
        QVERIFY2(ShowsAsDrawn(list) || i < 2, qPrintable(QStringLiteral("after step %1").arg(i)));
    });
}

bool MainWindowTest::ShowsAsDrawn(QWidget* list)
{
    // Three rounds of events let pending updates and repaints through before the screen is
    // grabbed.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    const QPoint at = list->mapTo(list->window(), QPoint(0, 0));
    // The window's copy on the screen where the list sits, against the list drawn afresh by
    // grab(), both in one format so that only the pixels are compared.
    const QImage shown = list->screen()
                             ->grabWindow(list->window()->winId(), at.x(), at.y(), list->width(), list->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    return shown == list->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void MainWindowTest::lineBreaksShowOnOneRow_data()
{
    QTest::addColumn<QString>("text");
    // The text with each line break as one mark.
    QTest::addColumn<QString>("oneRow");

    // Sixteen W and a Korean letter come after the breaks, so the ink runs well past them.
    const QString tail = QString(16, u'W') + QStringLiteral("끝");
    QTest::newRow("pretty-printed payload")
        << QStringLiteral("{\n  \"id\": \"7\",\n  \"note\": \"%1\"\n}").arg(tail)
        << QStringLiteral("{⏎  \"id\": \"7\",⏎  \"note\": \"%1\"⏎}").arg(tail);
    QTest::newRow("CR LF") << "a\r\n" + tail << "a⏎" + tail;
    QTest::newRow("CR") << "a\r" + tail << "a⏎" + tail;
    QTest::newRow("blank lines") << "a\n\n\r\n" + tail << "a⏎⏎⏎" + tail;
    QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029") + tail << "a⏎b⏎" + tail;
    // Vertical tab, form feed and NEXT LINE (U+0085) each count as a break, drawn as one mark.
    QTest::newRow("vertical tab, form feed, next line")
        << QStringLiteral("a\vb\fc\u0085") + tail << "a⏎b⏎c⏎" + tail;
    // Tabs are not breaks and stay as they are.
    QTest::newRow("tabs") << "a\tb\t\t" + tail << "a\tb\t\t" + tail;
}

// A payload of several lines shows on its one row, every character of it:
// the row's ink reaches as far as the text with each line break drawn as a
// mark. The line itself keeps its line breaks.
void MainWindowTest::lineBreaksShowOnOneRow()
{
    QFETCH(QString, text);
    QFETCH(QString, oneRow);

    auto* tabBar = m_monitor->dlg->findChild<QTabWidget*>("1001")->findChild<QTabBar*>();
    ResetList(104);
    platform::ListBox* list = m_monitor->List(104);
    m_monitor->Publish(text.toUtf8(), QStringLiteral("server/note"));
    QTRY_COMPARE(m_monitor->Lines(104).size(), 1);
    // The stored line keeps its raw breaks; only the drawing shows marks.
    QCOMPARE(m_monitor->Lines(104), QStringList{fixedTime + "  " + text});

    QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(3).center());
    QTRY_VERIFY(list->isVisible());
    list->clearSelection();
    list->horizontalScrollBar()->setValue(0);
    const QImage image = list->viewport()->grab().toImage();
    const QRect row = list->visualItemRect(list->item(0)).intersected(image.rect());
    int inkEnd = -1;
    for (int x = row.left(); x <= row.right(); ++x) {
        for (int y = row.top(); y <= row.bottom(); ++y) {
            if (qGray(image.pixel(x, y)) < 128)
                inkEnd = x;
        }
    }
    // Lays out the expected row, the time, two spaces and the text with marks, as a single line to
    // get its natural width.
    QTextLayout layout(fixedTime + "  " + oneRow, list->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const qreal width = layout.lineAt(0).naturalTextWidth();
    // The ink must end less than one average character short of that width and less than 8 pixels
    // beyond it.
    QVERIFY2(inkEnd > width - QFontMetricsF(list->font()).averageCharWidth() && inkEnd < width + 8,
             qPrintable(QStringLiteral("ink ends at %1 for a text %2 pixels wide").arg(inkEnd).arg(width)));
    m_monitor->dlg->findChild<QTabWidget*>("1001")->setCurrentIndex(0);
}

namespace {

QString Repeated(const QString& piece, int characters)
{
    // Repeats the piece enough times and cuts the result to exactly characters units: a
    // 22-character piece cut to 400 takes 19 repeats, 418, cut to 400.
    return piece.repeated(characters / piece.size() + 1).left(characters);
}

} // namespace

void MainWindowTest::rowsDrawAsWholeLines_data()
{
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("Latin") << QStringList{Repeated(QStringLiteral("Wave To AVAWAY office "), 400), "short"};
    // Normalization form D splits each Hangul syllable into its jamo, which shaping has to join
    // again.
    QTest::newRow("decomposed Hangul")
        << QStringList{Repeated(QStringLiteral("한국어 환자 호출 안내 "), 600).normalized(QString::NormalizationForm_D)};
    QTest::newRow("combining marks")
        << QStringList{Repeated(QStringLiteral("a\u0301\u0323e\u0308\u0304o\u0303\u0331 "), 800)};
    QTest::newRow("ligatures and kerning")
        << QStringList{Repeated(QStringLiteral("ffi fl Te Vo Yo LT P. r, 7/ "), 600),
                       Repeated(QStringLiteral("LT"), 1000), Repeated(QStringLiteral("Toj"), 1000)};
    QTest::newRow("right-to-left")
        << QStringList{Repeated(QStringLiteral("ward 7 שלום עולם 123 مرحبا بالعالم room "), 800),
                       Repeated(QStringLiteral("שלום עולם "), 600)};
    QTest::newRow("tabs and line breaks")
        << QStringList{Repeated(QStringLiteral("{\n\t\"id\":\t7,\r\n\t\"x\": \"y\"\u2028}\f"), 900)};
    QTest::newRow("many scripts")
        << QStringList{Repeated(QStringLiteral("Ωμέγα Кирилл 日本語 ไทย हिन्दी ქართ 😀👍🏽 "), 900)};
    // The length counts UTF-16 units, so this line holds 100,000 of them.
    QTest::newRow("100,000 characters")
        << QStringList{Repeated(QStringLiteral("ward 7 병동 "), 100000)};
}

// Each row shows, pixel for pixel, what drawing its whole line shows, at the
// scroll positions where the list's right edge falls anywhere in a character
// near the start of a line (a row that draws only the start of its line must
// draw past the edge, or a cut there changes the letters and spaces at the
// edge), half-way and at the end.
void MainWindowTest::rowsDrawAsWholeLines()
{
    QFETCH(QStringList, texts);

    ResetList(101);
    platform::ListBox* list = m_monitor->List(101);
    for (const QString& text : texts)
        m_monitor->dlg->OnLog(0, text.toStdString());
    list->clearSelection();

    // A second list on the same parent and in the same place, drawing each line whole, serves as
    // the expected image.
    platform::ListBox whole(list->parentWidget());
    whole.setGeometry(list->geometry());
    whole.DrawWholeLines();
    for (int line = 0; line < list->count(); ++line)
        whole.AddLine(list->item(line)->text());
    whole.SetHorizontalExtent(list->HorizontalExtent());
    whole.show();
    QTRY_VERIFY(list->horizontalScrollBar()->maximum() > 0);
    // Waits until both lists scroll sideways over the same range.
    QTRY_COMPARE(whole.horizontalScrollBar()->maximum(), list->horizontalScrollBar()->maximum());

    const int end = list->horizontalScrollBar()->maximum();
    QList<int> scrolled;
    // Offsets 0 to 24 put the right edge at each pixel within the first characters; then come
    // half-way, five past it, and the last two offsets.
    for (int x = 0; x <= 24; ++x)
        scrolled << x;
    scrolled << end / 2 << end / 2 + 5 << end - 1 << end;
    for (const int x : scrolled) {
        list->horizontalScrollBar()->setValue(x);
        whole.horizontalScrollBar()->setValue(x);
        QVERIFY2(list->viewport()->grab().toImage() == whole.viewport()->grab().toImage(),
                 qPrintable(QStringLiteral("scrolled to %1 of %2").arg(x).arg(end)));
    }
    list->horizontalScrollBar()->setValue(0);
}

void MainWindowTest::doubleClickShowsTheLine_data()
{
    QTest::addColumn<int>("listId");
    QTest::addColumn<int>("logType");
    // Each tab's list with a log type that lands in it, as in logTypes.
    QTest::newRow("일반") << 101 << 0;
    QTest::newRow("mqtt") << 102 << 1;
    QTest::newRow("publish") << 103 << 3;
    QTest::newRow("subscribe") << 104 << 2;
    QTest::newRow("log") << 105 << 4;
}

// Each list shows its own selected line; the general list has another line
// selected all the while.
void MainWindowTest::doubleClickShowsTheLine()
{
    QFETCH(int, listId);
    QFETCH(int, logType);

    auto* tab = m_monitor->dlg->findChild<QTabWidget*>("1001");
    auto* tabBar = tab->findChild<QTabBar*>();
    ResetList(101);
    // The general list gets a line of its own, selected while another list is tried.
    m_monitor->dlg->OnLog(0, "general line");
    if (listId != 101)
        ResetList(listId);
    QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(listId - 101).center());
    QCOMPARE(tab->currentIndex(), listId - 101);
    platform::ListBox* list = m_monitor->List(listId);
    QTRY_VERIFY(list->isVisible());
    if (listId != 101)
        QCOMPARE(RunClosingMessageBoxes([&] { m_monitor->dlg->OnLogDblClk(listId); }), QStringList());

    m_monitor->dlg->OnLog(logType, "first");
    // Markup is shown as plain text: the box's text is the line exactly as logged.
    m_monitor->dlg->OnLog(logType, "<b>second</b>");
    const int second = list->count() - 1;
    // Waits until the row is laid out in sight, so its center can be clicked.
    QTRY_VERIFY(!list->visualItemRect(list->item(second)).isEmpty());
    const QPoint at = list->visualItemRect(list->item(second)).center();
    const QStringList boxes = RunClosingMessageBoxes(
        [&] {
            // A user's double click: a click, then the second press that the
            // desktop reports as a double click.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        });
    // One box, titled "Ostrela", with the line and the warning icon; a second box or a box that
    // does not block would add entries.
    QCOMPARE(boxes, QStringList({"Ostrela", fixedTime + "  <b>second</b>", "warning"}));

    list->clearSelection();
    // With no line selected, the command opens nothing.
    QCOMPARE(RunClosingMessageBoxes([&] { m_monitor->dlg->OnLogDblClk(listId); }), QStringList());
    tab->setCurrentIndex(0);
}

void MainWindowTest::doubleClickBoxShowsLongLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("scrolls");

    QTest::newRow("short") << QStringLiteral("connection lost") << false;
    // 3,003 characters with no place to wrap.
    QTest::newRow("3,000 characters without a blank") << QString("0123456789").repeated(300) + "END" << true;
    // 4,000 words of five characters each, 20,003 characters in all.
    QTest::newRow("20,000 characters of words") << QString("word ").repeated(4000) + "END" << true;
    QString rows;
    // 100 rows such as {"row": 7}, each ending in a line break.
    for (int row = 1; row <= 100; ++row)
        rows += QStringLiteral("{\"row\": %1},\n").arg(row);
    QTest::newRow("line breaks") << rows + "END" << true;
}

// The box shows the whole line, however long, within the screen: a line
// taller than the screen scrolls to its end. It blocks the window while it is
// open, and the window goes on polling behind it.
void MainWindowTest::doubleClickBoxShowsLongLines()
{
    QFETCH(QString, text);
    QFETCH(bool, scrolls);

    // A payload reaches "subscribe" whole, as it came.
    ResetList(104);
    m_monitor->dlg->findChild<QTabWidget*>("1001")->setCurrentIndex(3);
    m_monitor->Publish(text.toUtf8(), QStringLiteral("server/note"));
    platform::ListBox* list = m_monitor->List(104);
    const QString line = fixedTime + "  " + text;
    QTRY_COMPARE(m_monitor->Lines(104), QStringList{line});
    QTRY_VERIFY(!list->visualItemRect(list->item(0)).isEmpty());
    // A point 10 pixels right and 5 down from the row's corner, within its first characters.
    const QPoint at = list->visualItemRect(list->item(0)).topLeft() + QPoint(10, 5);
    // Tagged with the data row, so a line left over from another row cannot pass.
    const QString behind = QStringLiteral("behind the box %1").arg(QTest::currentDataTag());

    int closed = -1;
    const ModalBox run = RunModalBox(
        [&] {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        },
        [&](QDialog* dialog) {
            auto* box = qobject_cast<platform::MessageBox*>(dialog);
            QVERIFY(box);
            QCOMPARE(box->Text(), line);
            QCOMPARE(box->windowTitle(), QStringLiteral("Ostrela"));
            QVERIFY(ShowsWarningIcon(box));
            QVERIFY2(box->screen()->availableGeometry().contains(box->frameGeometry()),
                     qPrintable(QStringLiteral("box %1x%2").arg(box->frameGeometry().width()).arg(box->frameGeometry().height())));

            // The first and the last character come into sight in turn, in
            // a box as wide as the line's longest row, up to a third of the screen.
            auto* shown = box->findChild<QTextEdit*>();
            QVERIFY(shown);
            int longestRow = 0;
            for (const QString& row : line.split(u'\n'))
                longestRow = std::max(longestRow, shown->fontMetrics().horizontalAdvance(row));
            // At least as wide as the longest row or a third of the screen's available width,
            // whichever is less.
            QVERIFY2(shown->viewport()->width() >= std::min(longestRow, box->screen()->availableGeometry().width() / 3),
                     qPrintable(QString::number(shown->viewport()->width())));
            QScrollBar* bar = shown->verticalScrollBar();
            QCOMPARE(bar->maximum() > 0, scrolls);
            QTextCursor start(shown->document());
            QTextCursor end(shown->document());
            end.movePosition(QTextCursor::End);
            // The start shows first; scrolled to the bottom, the end shows.
            QVERIFY(shown->viewport()->rect().contains(shown->cursorRect(start)));
            bar->setValue(bar->maximum());
            QVERIFY(shown->viewport()->rect().contains(shown->cursorRect(end)));

            // An "idle" request carrying the tag is published while the box is open, and its line
            // must reach the general list, so the window keeps polling.
            m_monitor->Publish(Request(QStringLiteral("idle"), behind));
            QTRY_VERIFY(m_monitor->Lines(101).join(u'\n').contains(behind));

            // Records the code the box closes with; the OK button must be the default one and
            // accept the box.
            connect(box, &QDialog::finished, this, [&](int code) { closed = code; });
            auto* ok = box->findChild<QPushButton*>();
            QVERIFY(ok && ok->isDefault());
            QTest::mouseClick(ok, Qt::LeftButton);
        });
    // The box blocked the window and was closed before the wait ran out.
    QVERIFY(run.Blocks() && !run.timedOut);
    QCOMPARE(closed, int(QDialog::Accepted));
}

void MainWindowTest::exits_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    // Every way but Enter on the tabs ends with Rejected.
    QTest::newRow("button 감추기") << "button" << int(QDialog::Rejected);
    QTest::newRow("Esc") << "escape" << int(QDialog::Rejected);
    QTest::newRow("close box") << "close" << int(QDialog::Rejected);
    QTest::newRow("menu 종료") << "exit" << int(QDialog::Rejected);
    QTest::newRow("tray menu 종료") << "tray exit" << int(QDialog::Rejected);
    QTest::newRow("tray menu 종료 while hidden") << "hide tray exit" << int(QDialog::Rejected);
    QTest::newRow("system menu close") << "system close" << int(QDialog::Rejected);
    QTest::newRow("Enter on the tabs") << "enter" << int(QDialog::Accepted);
}

void MainWindowTest::exits()
{
    QFETCH(QString, how);
    QFETCH(int, result);

    MonitorFixture monitor;
    monitor.Start();
    COstrelaDlg& dlg = *monitor.dlg;
    auto* tray = dlg.findChild<QSystemTrayIcon*>("128");
    QVERIFY(tray->isVisible());
    // Some ways send keys, which need the window to be active.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));

    if (how == u"button") {
        QTest::mouseClick(dlg.findChild<QPushButton*>("2"), Qt::LeftButton);
    } else if (how == u"escape") {
        QTest::keyClick(&dlg, Qt::Key_Escape);
    } else if (how == u"close") {
        dlg.close();
    } else if (how == u"exit") {
        dlg.findChild<QAction*>("57665")->trigger();
    } else if (how.endsWith(u"tray exit")) {
        // In the hidden case a first double click hides the window into the tray.
        if (how.startsWith(u"hide"))
            emit tray->activated(QSystemTrayIcon::DoubleClick);
        // A context activation must show the "프로그램" menu, the same one the menu bar holds.
        emit tray->activated(QSystemTrayIcon::Context);
        auto* menu = dlg.findChild<QMenuBar*>()->actions()[0]->menu();
        QVERIFY(menu->isVisible());
        menu->findChild<QAction*>("57665")->trigger();
    } else if (how == u"system close") {
        QWidget* client = dlg.findChild<QWidget*>("102");
        // A context menu on the client area opens the system menu, whose close item is named
        // 61536, 0xF060 in decimal.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), client->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(client, &event);
        auto* systemMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(systemMenu);
        systemMenu->findChild<QAction*>("61536")->trigger();
    } else if (how == u"enter") {
        QWidget* tabBar = dlg.findChild<QTabWidget*>("1001")->findChild<QTabBar*>();
        tabBar->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tabBar->hasFocus());
        // Return is pressed while the tab bar has the focus.
        QTest::keyClick(tabBar, Qt::Key_Return);
    }

    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), result);
    // After any exit the tray icon is gone as well.
    QVERIFY(!tray->isVisible());
    // And the client has disconnected from the broker.
    QVERIFY(monitor.broker.WaitForLog(QStringLiteral("Client ostrela disconnected.")));
}

// Creates the application object and runs every case of MainWindowTest.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
