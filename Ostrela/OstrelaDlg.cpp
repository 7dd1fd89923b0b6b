/*
 * Runs the monitor's main window: controls from the dialog template, one menu shared by the menu
 * bar and the tray icon, two timers, and five log lists. setVisible sets everything up on the
 * first show; done, or else the destructor, tears it down once, guarded by m_windowLife. The
 * service calls back into OnMessage, OnLog and the GetConfig methods. OnMessage turns a
 * sendMessage title into the robot and call status lines, and every text becomes a time-stamped
 * line in one tab's list, capped at 100 lines. The timers drive the service's Poll and the
 * settings file's retried write-backs.
 */
#include "OstrelaDlg.h"

#include "AboutDlg.h"
#include "Autostart.h"
#include "Clock.h"
#include "DialogTemplates.h"
#include "ListBox.h"
#include "MessageBox.h"
#include "NarrowText.h"
#include "RobotMqttMsg.h"
#include "SystemMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <span>
#include <string_view>

namespace {

// When a list reaches 101 lines, AddLog drops its oldest line.
constexpr int maxLogLines = 100;
// A log line keeps at most this many characters of its text, so that five
// full lists of the broker's largest payloads still fit in memory.
constexpr qsizetype maxLogLineChars = 65536;
// A request's content reaches the general log with at most this many bytes.
constexpr std::size_t maxLogTextBytes = 1023;
// OnMessage handles only this topic; messages on any other topic are dropped without a log line.
const char* const sendMessageTopic = "server/sendMessage";

// The content cut to maxLogTextBytes at most, ending on a whole character of
// the narrow text (UTF-8; a character has at most three continuation bytes).
std::string LogText(const char* content)
{
    const std::string_view text(content);
    if (text.size() <= maxLogTextBytes)
        return std::string(text);
    // If text[1023] is ASCII or a lead byte, the first 1023 bytes already end on a whole
    // character. Example: a three-byte character at bytes 1021 to 1023 makes text[1023] and
    // text[1022] continuation bytes, so end steps back to 1021, its lead byte, and the cut keeps
    // bytes 0 to 1020.
    std::size_t end = maxLogTextBytes;
    for (int i = 0; i < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i)
        --end;
    return std::string(text.substr(0, end));
}

// The text shown for a word of a title; an unknown word shows as empty text.
struct WordText {
    // Kept as UTF-16 so it compares with the QString word without conversion.
    std::u16string_view word;
    const char* text;
};

// Second word of a guide title, shown in parentheses after 안내 중.
constexpr WordText guideCodeTexts[] = {
    {u"start", "시작"}, {u"call", "호출"}, {u"guide", "안내"}, {u"abort", "중지"}, {u"ok", "완료"},
};

// Third word of a call title, shown in parentheses after the name.
constexpr WordText callActionTexts[] = {
    {u"add", "추가"}, {u"remove", "삭제"}, {u"cancel", "취소"}, {u"ignore", "무시"},
};

// Linear, exact and case-sensitive search. Example: "Start" finds nothing, gives empty text, and
// the robot status reads 안내 중().
QString TextOfWord(std::span<const WordText> table, const QString& word)
{
    for (const WordText& entry : table) {
        if (QStringView(entry.word) == word)
            return QString::fromUtf8(entry.text);
    }
    return {};
}

// The text cut to maxLogLineChars at most, on a whole character, saying how
// many characters it leaves out.
QString LogLineText(QString text)
{
    if (text.size() <= maxLogLineChars)
        return text;
    // Only a 64-character window, 32 characters on each side of the cut, is searched for grapheme
    // boundaries, so a huge line is never scanned whole.
    const qsizetype from = maxLogLineChars - 32;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.constData() + from, 64);
    // Position 32 of the window is character 65536 of the text. If that splits a grapheme, such as
    // a surrogate pair or a letter with a combining mark, the cut moves back to where the grapheme
    // starts.
    characters.setPosition(maxLogLineChars - from);
    if (!characters.isAtBoundary())
        characters.toPreviousBoundary();
    const qsizetype end = from + characters.position();
    // The dropped text is counted in code points: a surrogate pair is two QChars, but only its
    // high half counts.
    const auto more = std::count_if(text.cbegin() + end, text.cend(), [](QChar c) { return !c.isLowSurrogate(); });
    text.truncate(end);
    return text + QStringLiteral("… (%1 characters more)").arg(more);
}

QString TimeText(const QDateTime& time)
{
    // 24-hour time to the second, e.g. 14:05:09, used for both the log stamps and the receive
    // line.
    return time.toString(u"HH:mm:ss");
}

} // namespace

// Only widgets, menus, timers and the tray icon are created here; they start in OnInitDialog.
// createControls comes first because createMenu's layout adds m_client, and createMenu comes
// before createTrayIcon because the icon is given m_menu.
COstrelaDlg::COstrelaDlg(const QStringList& arguments, QWidget* parent)
    : QDialog(parent)
    , m_service(this)
    , m_hIcon(QString::fromUtf8(IDR_MAINFRAME_ICON))
    , m_arguments(arguments)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    createControls();
    createMenu();
    createSystemMenu();
    createTimers();
    createTrayIcon();
}

COstrelaDlg::~COstrelaDlg()
{
    // Stops the service of a dialog that was shown but never ended through done; a dialog never
    // shown, or already ended, needs nothing here.
    if (m_windowLife == WindowLife::Running)
        OnDestroy();
}

void COstrelaDlg::createControls()
{
    m_client = new QWidget(this);
    // The controls are found later by findChild, with their decimal id as the object name.
    m_client->setObjectName(QString::number(IDD_OSTRELA_DIALOG));
    ostrelaDialogTemplate.Build(m_client, platform::DialogTemplate::DialogFont());
    m_tab = m_client->findChild<QTabWidget*>(QString::number(IDC_TAB));

    connect(m_tab, &QTabWidget::currentChanged, this, &COstrelaDlg::OnTcnSelchangeTab);
    connect(m_client->findChild<QPushButton*>(QString::number(IDC_BUTTON_CLEAR)), &QPushButton::clicked,
            this, &COstrelaDlg::OnBnClickedClear);
    connect(m_client->findChild<QPushButton*>(QString::number(IDC_BUTTON_SCROLL_END)), &QPushButton::clicked,
            this, &COstrelaDlg::OnBnClickedScrollEnd);
    // 감추기 rejects the dialog, which ends it through done; the application's connection of finished
    // to quit then ends the program.
    connect(m_client->findChild<QPushButton*>(QString::number(IDCANCEL)), &QPushButton::clicked,
            this, &QDialog::reject);
}

void COstrelaDlg::createMenu()
{
    auto* menuBar = new QMenuBar(this);
    m_menu = menuBar->addMenu(QStringLiteral("프로그램"));
    // Each command's action gets its menu id as its object name.
    const auto addCommand = [this](int id, const QString& text) {
        QAction* action = m_menu->addAction(text);
        action->setObjectName(QString::number(id));
        return action;
    };
    m_actionOpenIni = addCommand(ID_OPEN_INI, QStringLiteral("INI 파일 열기"));
    m_menu->addSeparator();
    m_actionShowHide = addCommand(ID_SHOW_HIDE, QStringLiteral("보이기 / 감추기"));
    m_menu->addSeparator();
    m_actionToggleStartup = addCommand(ID_TOGGLE_STARTUP, QStringLiteral("시작 프로그램 사용"));
    m_menu->addSeparator();
    m_actionExit = addCommand(ID_APP_EXIT, QStringLiteral("종료"));
    // Checkable so that OnInitMenuPopup can show the window's visibility and the login start as
    // check marks.
    m_actionShowHide->setCheckable(true);
    m_actionToggleStartup->setCheckable(true);
    connect(m_actionOpenIni, &QAction::triggered, this, &COstrelaDlg::OnOpenIni);
    connect(m_actionShowHide, &QAction::triggered, this, &COstrelaDlg::OnShowHide);
    connect(m_actionToggleStartup, &QAction::triggered, this, &COstrelaDlg::OnToggleStartup);
    connect(m_actionExit, &QAction::triggered, this, &COstrelaDlg::OnAppExit);
    // The states are refreshed each time the menu opens, from the menu bar or from the tray icon,
    // since both use this one QMenu.
    connect(m_menu, &QMenu::aboutToShow, this, &COstrelaDlg::OnInitMenuPopup);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // SetFixedSize fixes the window at the size the layout needs for the menu bar and the client
    // area, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setMenuBar(menuBar);
    layout->addWidget(m_client);
}

void COstrelaDlg::createSystemMenu()
{
    m_systemMenu = new platform::SystemMenu(this);
    connect(m_systemMenu, &platform::SystemMenu::Command, this, &COstrelaDlg::OnSysCommand);
}

void COstrelaDlg::createTimers()
{
    // The 30 ms precise timer polls the service; the 1 s timer polls too, then refreshes the
    // receive line.
    m_pollTimer.setInterval(30);
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    m_statusTimer.setInterval(1000);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { OnTimer(TIMER_POLL); });
    connect(&m_statusTimer, &QTimer::timeout, this, [this] { OnTimer(TIMER_STATUS); });
}

// A StatusNotifierItem host draws the icon's menu itself, from the menu given
// here; an XEmbed host leaves it to the program.
void COstrelaDlg::createTrayIcon()
{
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setObjectName(QString::number(IDR_MAINFRAME));
    m_trayIcon->setContextMenu(m_menu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &COstrelaDlg::OnTrayNotify);
}

void COstrelaDlg::setVisible(bool visible)
{
    // OnInitDialog runs once, before the first show, so the window appears already set up; the
    // state changes first, so a nested show cannot repeat the setup.
    if (visible && m_windowLife == WindowLife::NotShown) {
        m_windowLife = WindowLife::Running;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void COstrelaDlg::done(int result)
{
    // The base ends the dialog and emits finished; teardown then runs once, and the Ended state
    // keeps the destructor from running it again.
    QDialog::done(result);
    if (m_windowLife == WindowLife::Running) {
        m_windowLife = WindowLife::Ended;
        OnDestroy();
    }
}

// The dialog has no default button: Enter that no push button takes ends it
// with OK.
void COstrelaDlg::keyPressEvent(QKeyEvent* event)
{
    // Return with no modifier, or keypad Enter whose only modifier is the keypad flag, counts as
    // Enter; Shift+Return and every other key go to the base handler.
    const bool enter = (event->key() == Qt::Key_Return && event->modifiers() == Qt::NoModifier)
                       || (event->key() == Qt::Key_Enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier);
    if (enter)
        accept();
    else
        QDialog::keyPressEvent(event);
}

void COstrelaDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QWidget* under = childAt(event->pos());
    // A right click over any child other than m_client or a label opens nothing.
    if (under && under != m_client && !qobject_cast<QLabel*>(under))
        return;
    m_systemMenu->popup(event->globalPos());
}

void COstrelaDlg::OnInitDialog()
{
    // The about item goes after a separator at the end of the system menu.
    m_systemMenu->addSeparator();
    m_systemMenu->AppendCommand(IDM_ABOUTBOX, QStringLiteral("Ostrela 정보(&A)..."));

    setWindowIcon(m_hIcon);

    // The settings file is named after the executable, in the folder that BuildFilePath picks from
    // the command line.
    m_profile.SetFileName(BuildFilePath(m_arguments, QCoreApplication::applicationName() + QStringLiteral(".ini")));

    setWindowTitle(QStringLiteral("%1 (%2)").arg(QCoreApplication::applicationName(), GetVersionString()));

    m_trayIcon->setIcon(m_hIcon);
    m_trayIcon->show();

    // The timers cannot fire before this method returns to the event loop, and by then the lists
    // below exist.
    m_pollTimer.start();
    m_statusTimer.start();

    {
        // Inserting tabs selects nothing: the lists below do not exist yet.
        const QSignalBlocker blocker(m_tab);
        for (const char* text : {"일반", "mqtt", "publish", "subscribe", "log"})
            m_tab->addTab(new QWidget, QString::fromUtf8(text));
    }

    const QRect tabRt = m_tab->geometry();
    // Each list lies over the tab control, inset 20 from its sides, 40 from its top and 10 from
    // its bottom. The lists are children of the client area, not of the tab pages, so
    // ShowSelectedTab shows one at a time.
    const QRect boxRt = tabRt.adjusted(20, 40, -20, -10);

    for (int i = 0; i < LOG_LIST_COUNT; ++i) {
        auto* list = new platform::ListBox(m_client);
        list->setObjectName(QString::number(IDC_LIST_FIRST + i));
        list->setGeometry(boxRt);
        list->hide();
        // The lambda passes the list's control id, which OnLogDblClk maps back to its index.
        connect(list, &QAbstractItemView::doubleClicked, this, [this, i] { OnLogDblClk(IDC_LIST_FIRST + i); });
        m_list[i] = list;
    }

    // The service's callbacks, OnLog and OnMessage, write into the lists, which exist by now.
    m_service.Start();

    // Until the first message arrives, the receive line counts from this moment and reads init:.
    m_tmLastReceive = platform::Clock::Instance().CurrentTime();

    const QFont logFont = m_client->font();
    m_fontBig = logFont;
    m_fontBig.setPixelSize(80);
    m_fontMid = logFont;
    m_fontMid.setPixelSize(32);
    m_fontSmall = logFont;
    m_fontSmall.setPixelSize(24);

    StatusText(IDC_ROBOT_CAPTION)->setFont(m_fontMid);
    StatusText(IDC_ROBOT_STATE)->setFont(m_fontBig);
    StatusText(IDC_ROBOT_DESC)->setFont(m_fontSmall);
    StatusText(IDC_CALL_CAPTION)->setFont(m_fontMid);
    StatusText(IDC_CALL_STATE)->setFont(m_fontMid);
    StatusText(IDC_CALL_DESC)->setFont(m_fontSmall);
    StatusText(IDC_RECEIVE_STATUS)->setFont(m_fontSmall);

    // Shows list 0: inserting the tabs made the first tab current without a signal.
    ShowSelectedTab();
}

void COstrelaDlg::OnDestroy()
{
    // The timers stop before the service, so no Poll reaches it after Stop.
    m_pollTimer.stop();
    m_statusTimer.stop();
    m_trayIcon->hide();
    m_service.Stop();
}

// Tray icon, menu and window commands

// On an XEmbed host the menu opens with its top right corner at the cursor;
// Qt has already opened it there by its top left corner when it reports the
// right click, so it is only moved. A StatusNotifierItem host places the menu
// it draws itself and reports no right click.
void COstrelaDlg::OnTrayNotify(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context: {
        const QPoint point = QCursor::pos();
        BringForward();
        // Example: with the cursor at (1900, 1060) and a menu 180 wide, the menu's top left goes
        // to (1720, 1060).
        const QPoint topLeft = point - QPoint(m_menu->sizeHint().width(), 0);
        // If Qt has already opened the menu, it is only moved and raised; otherwise it opens at
        // that point.
        if (m_menu->isVisible()) {
            m_menu->move(topLeft);
            m_menu->raise();
        } else {
            m_menu->popup(topLeft);
        }
        break;
    }
    case QSystemTrayIcon::DoubleClick:
        // Clears any pending single click, so a third click cannot pair with the second.
        m_lastTrayClick.reset();
        OnTrayDoubleClick();
        break;
    case QSystemTrayIcon::Trigger: {
        // A StatusNotifierItem host reports each click of a double click as
        // one activation.
        const std::uint32_t now = platform::Clock::Instance().TickCount();
        // Unsigned subtraction holds across the 32-bit tick wrap: a last click at 0xFFFFFF00 and
        // now at 0x50 differ by 336 ms.
        if (m_lastTrayClick && now - *m_lastTrayClick <= std::uint32_t(QApplication::doubleClickInterval())) {
            m_lastTrayClick.reset();
            OnTrayDoubleClick();
        } else {
            // Otherwise this click may be the first of a double click.
            m_lastTrayClick = now;
        }
        break;
    }
    default:
        break;
    }
}

void COstrelaDlg::OnTrayDoubleClick()
{
    BringForward();
    // A double click raises the window and toggles it: a visible window hides, a hidden one shows.
    OnShowHide();
}

// A hidden or minimised window stays as it is.
void COstrelaDlg::BringForward()
{
    if (isVisible() && !isMinimized()) {
        raise();
        activateWindow();
    }
}

// A minimised window stays minimised when shown again.
void COstrelaDlg::OnShowHide()
{
    if (isVisible())
        hide();
    else
        show();
}

void COstrelaDlg::OnAppExit()
{
    // Exit rejects the dialog, so done tears it down and its finished signal ends the event loop.
    QDialog::reject();
}

void COstrelaDlg::OnOpenIni()
{
    // Opens the settings file with the desktop's default handler; the menu item is disabled while
    // the file does not exist.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_profile.GetFileName()));
}

void COstrelaDlg::OnToggleStartup()
{
    // Reads the registration each time rather than keeping a flag.
    if (IsStartupRegistered())
        UnregisterStartup();
    else
        RegisterStartup();
}

void COstrelaDlg::OnInitMenuPopup()
{
    OnUpdateOpenIni(m_actionOpenIni);
    OnUpdateShowHide(m_actionShowHide);
    OnUpdateToggleStartup(m_actionToggleStartup);
}

void COstrelaDlg::OnUpdateOpenIni(QAction* item)
{
    item->setEnabled(QFileInfo::exists(m_profile.GetFileName()));
}

void COstrelaDlg::OnUpdateShowHide(QAction* item)
{
    item->setChecked(isVisible());
}

void COstrelaDlg::OnUpdateToggleStartup(QAction* item)
{
    item->setChecked(IsStartupRegistered());
}

void COstrelaDlg::OnSysCommand(int id)
{
    // Masking the low four bits maps ids 0x10 to 0x1F onto IDM_ABOUTBOX; e.g. 0x13 & 0xFFF0 is
    // 0x10.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout(this);
        // Window modal: only this window is blocked while the box runs its own event loop.
        dlgAbout.setWindowModality(Qt::WindowModal);
        dlgAbout.exec();
    } else {
        platform::DefaultSysCommand(this, id);
    }
}

bool COstrelaDlg::IsStartupRegistered()
{
    // Registration is keyed by the application name, which is the executable's base name.
    return platform::IsAutostartRegistered(QCoreApplication::applicationName());
}

void COstrelaDlg::RegisterStartup()
{
    platform::RegisterAutostart(QCoreApplication::applicationName(), QCoreApplication::applicationFilePath());
}

void COstrelaDlg::UnregisterStartup()
{
    platform::UnregisterAutostart(QCoreApplication::applicationName());
}

QString COstrelaDlg::BuildFilePath(const QStringList& arguments, const QString& fileName)
{
    const auto isFlag = [](const QString& argument) {
        return argument.startsWith(u'-')
               || (argument.startsWith(u'/') && argument.indexOf(u'/', 1) < 0 && !QFileInfo(argument).isDir());
    };
    // The search starts after the program path; min keeps an empty list from being stepped past
    // its end.
    const auto first = std::find_if_not(arguments.begin() + std::min<qsizetype>(1, arguments.size()),
                                        arguments.end(), isFlag);
    // An empty argument also selects the executable's folder.
    const QString directory = (first == arguments.end() || first->isEmpty())
                                  ? QCoreApplication::applicationDirPath()
                                  : QDir::current().absoluteFilePath(*first);
    // Example: with arguments {"/opt/o/ostrela", "/startup", "conf"}, current directory /home/u
    // and no folder /startup, "/startup" is a flag and the result is /home/u/conf/ followed by
    // fileName.
    return QDir::cleanPath(directory + u'/' + fileName);
}

QString COstrelaDlg::GetVersionString()
{
    return QStringLiteral("ver %1.%2.%3").arg(OSTRELA_VERSION_MAJOR).arg(OSTRELA_VERSION_MINOR).arg(OSTRELA_VERSION_PATCH);
}

QLabel* COstrelaDlg::StatusText(int id) const
{
    // The id must be one of the template's StaticText items, since callers use the result without
    // checking it.
    return m_client->findChild<QLabel*>(QString::number(id));
}

// Request handling and status display

void COstrelaDlg::OnMessage(const std::string& topic, const Json::Value& root)
{
    if (topic != sendMessageTopic)
        return;
    SendMessageReceiveRobotMqttMsg sendMessageReceiveRobotMqttMsg;
    if (!sendMessageReceiveRobotMqttMsg.Parse(root))
        return;

    // Only a parsed sendMessage counts as a receipt; from now on the receive line reads last
    // receive:.
    m_bReceived = true;
    m_tmLastReceive = platform::Clock::Instance().CurrentTime();
    UpdateReceiveStatus();

    // The content, cut to 1023 bytes, is what gets logged; only the title drives the status lines.
    const std::string text = LogText(sendMessageReceiveRobotMqttMsg.GetContent());
    const QString title = platform::WideFromNarrow(sendMessageReceiveRobotMqttMsg.GetTitle());
    // Words are split at colons, and empty words are dropped, so "guide::start:A" splits like
    // "guide:start:A".
    const QStringList tokenArr = title.split(u':', Qt::SkipEmptyParts);

    // A title without a word changes no status line.
    const QString word = tokenArr.value(0);
    // Example: "idle" shows 대기 중 with an empty description, which clears any earlier name.
    if (word == u"idle") {
        SetRobotStatus(QStringLiteral("대기 중"), {});
    } else if (word == u"guide") {
        // Example: "guide:start:A" gives 안내 중(시작) and [A]님; a title with fewer than three words
        // leaves the status as it was.
        if (tokenArr.size() >= 3) {
            const QString stateText = QStringLiteral("안내 중");
            const QString codeText = TextOfWord(guideCodeTexts, tokenArr[1]);
            const QString str = QStringLiteral("%1(%2)").arg(stateText, codeText);
            const QString desc = QStringLiteral("[%1]님").arg(tokenArr[2]);
            SetRobotStatus(str, desc);
        }
    } else if (word == u"return") {
        SetRobotStatus(QStringLiteral("복귀 중"), {});
    } else if (word == u"accept") {
        SetRobotStatus(QStringLiteral("접수 중"), {});
    } else if (word == u"call") {
        // Example: "call:3:add:A" gives 남은 호출 수: 3개 and [A] 님 (추가); an unknown action shows an
        // empty ().
        if (tokenArr.size() >= 4) {
            const QString code = tokenArr[2];
            const QString codeText = TextOfWord(callActionTexts, code);
            const QString str = QStringLiteral("남은 호출 수: %1개").arg(tokenArr[1]);
            const QString desc = QStringLiteral("[%1] 님 (%2)").arg(tokenArr[3], codeText);
            SetCallStatus(str, desc);
        }
    }

    // Every parsed sendMessage goes to the 일반 tab, whatever its title.
    AddLog(0, text.c_str());
}

void COstrelaDlg::SetRobotStatus(const QString& state, const QString& desc)
{
    StatusText(IDC_ROBOT_STATE)->setText(state);
    StatusText(IDC_ROBOT_DESC)->setText(desc);
}

void COstrelaDlg::SetCallStatus(const QString& count, const QString& desc)
{
    StatusText(IDC_CALL_STATE)->setText(count);
    StatusText(IDC_CALL_DESC)->setText(desc);
}

void COstrelaDlg::UpdateReceiveStatus()
{
    // span counts whole seconds since the last receipt, but only the remainder after whole minutes
    // is shown: 125 s shows 5.
    const qint64 span = m_tmLastReceive.secsTo(platform::Clock::Instance().CurrentTime());
    const qint64 seconds = span % 60;
    const QString format = m_bReceived ? QStringLiteral("last receive: %1 (%2)") : QStringLiteral("init: %1 (%2)");
    StatusText(IDC_RECEIVE_STATUS)->setText(format.arg(TimeText(m_tmLastReceive), QString::number(seconds)));
}

void COstrelaDlg::OnTimer(int id)
{
    // Both timers poll; the status timer also refreshes the receive line once a second.
    m_service.Poll();
    // While connected nothing asks for settings: a write-back that found the
    // file being changed is tried again here.
    m_profile.RetryWriteBacks();
    if (id == TIMER_STATUS)
        UpdateReceiveStatus();
}

// Log lists and tabs

void COstrelaDlg::AddLog(int index, const char* text)
{
    platform::ListBox* list = m_list[index];
    // The selection follows new lines only when it is on the last line; any other selection stays
    // where it is.
    const bool followsEnd = list->SelectedLine() == list->count() - 1;
    list->AddLine(TimeText(platform::Clock::Instance().CurrentTime()) + QStringLiteral("  ")
                  + LogLineText(platform::WideFromNarrow(text)));
    // Beyond 100 lines the oldest line is dropped; takeItem hands over the item, so it is deleted
    // here.
    if (list->count() > maxLogLines)
        delete list->takeItem(0);
    if (followsEnd)
        list->SelectLine(list->count() - 1);
    // Only the current tab's extent is updated, so a line added to a hidden list widens that list
    // only when its tab is shown.
    ShowSelectedTab();
}

void COstrelaDlg::OnLog(int type, const std::string& text)
{
    // Maps the log types to the tabs inserted in OnInitDialog: 1 mqtt, 2 publish, 3 subscribe, 4
    // log; any other type goes to 0, 일반.
    int index = 0;
    switch (type) {
    case LOG_TYPE_CONNECTION: index = 1; break;
    case LOG_TYPE_RECEIVED: index = 3; break;
    case LOG_TYPE_PUBLISHED: index = 2; break;
    case LOG_TYPE_LIBRARY: index = 4; break;
    }
    AddLog(index, text.c_str());
}

void COstrelaDlg::ShowSelectedTab()
{
    const int current = m_tab->currentIndex();
    // The lists are not tab pages, so switching tabs hides every list except the one at the
    // current index.
    for (int i = 0; i < LOG_LIST_COUNT; ++i)
        m_list[i]->setVisible(i == current);
    UpdateHorizontalExtent();
}

void COstrelaDlg::UpdateHorizontalExtent()
{
    platform::ListBox* list = m_list[m_tab->currentIndex()];
    const int widest = list->WidestLine();
    // The extent only grows: clearing a list or dropping its widest line leaves it as wide as
    // before.
    if (list->HorizontalExtent() < widest)
        list->SetHorizontalExtent(widest);
}

void COstrelaDlg::OnTcnSelchangeTab()
{
    ShowSelectedTab();
}

void COstrelaDlg::OnBnClickedClear()
{
    // Clears only the current tab's list.
    m_list[m_tab->currentIndex()]->clear();
}

void COstrelaDlg::OnBnClickedScrollEnd()
{
    platform::ListBox* list = m_list[m_tab->currentIndex()];
    // Selecting the last line makes AddLog keep selecting new lines again.
    list->SelectLine(list->count() - 1);
}

void COstrelaDlg::OnLogDblClk(int id)
{
    const platform::ListBox* list = m_list[id - IDC_LIST_FIRST];
    const int line = list->SelectedLine();
    // Nothing opens while no line is selected.
    if (line < 0)
        return;
    // Shows the whole line, time stamp included, which may be wider than the list.
    platform::MessageBox box(QCoreApplication::applicationName(), list->item(line)->text(), this);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

// Settings answers to the service

int COstrelaDlg::GetConfigInt(const std::string& section, const std::string& key, int defaultValue)
{
    // Section and key arrive as narrow (UTF-8) text and are converted to QString for the profile.
    return m_profile.SyncInt(platform::WideFromNarrow(section), platform::WideFromNarrow(key), defaultValue);
}

std::string COstrelaDlg::GetConfigString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue)
{
    return platform::NarrowFromWide(m_profile.SyncString(platform::WideFromNarrow(section),
                                                         platform::WideFromNarrow(key),
                                                         platform::WideFromNarrow(defaultValue)));
}
