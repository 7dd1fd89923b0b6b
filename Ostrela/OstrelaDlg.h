#pragma once

#include "PrivateProfile.h"
#include "Resource.h"
#include "RobotMqttService.h"

#include <QDateTime>
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>

#include <array>
#include <cstdint>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;

namespace platform {
class ListBox;
class SystemMenu;
}

// The monitor's one window: the robot and call status, five time-stamped logs
// on tabs, the tray icon, and the owner of the robot message service.
class COstrelaDlg : public QDialog, public CRobotMqttServiceCallback {
    Q_OBJECT

public:
    // `arguments` is the whole command line, the program's own path first.
    explicit COstrelaDlg(const QStringList& arguments, QWidget* parent = nullptr);
    ~COstrelaDlg() override;

    // The settings folder named by the command line's first argument that is
    // not a flag (a relative one taken from the current directory), else the
    // executable's folder, joined with `fileName`. A flag begins with "-", or
    // with "/" when it holds no other "/" and names no existing folder (like
    // "/startup"); "/tmp" and "/data/" name folders.
    static QString BuildFilePath(const QStringList& arguments, const QString& fileName);
    // "ver major.minor.patch" of this build.
    static QString GetVersionString();

    int GetConfigInt(const std::string& section, const std::string& key, int defaultValue) override;
    std::string GetConfigString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) override;
    void OnLog(int type, const std::string& text) override;
    void OnMessage(const std::string& topic, const Json::Value& root) override;

    // The window is set up right before it first shows, and torn down when
    // the dialog ends, whichever way it ends.
    void setVisible(bool visible) override;
    void done(int result) override;

    void OnTimer(int id);
    void OnTcnSelchangeTab();
    void OnBnClickedClear();
    void OnBnClickedScrollEnd();
    void OnLogDblClk(int id);

    // Menu 128, in the menu bar and on the tray icon.
    void OnTrayNotify(QSystemTrayIcon::ActivationReason reason);
    void OnShowHide();
    void OnAppExit();
    void OnOpenIni();
    void OnToggleStartup();
    void OnInitMenuPopup();
    void OnUpdateOpenIni(QAction* item);
    void OnUpdateShowHide(QAction* item);
    void OnUpdateToggleStartup(QAction* item);

    // The system menu's commands: 16 to 31 open the about box.
    void OnSysCommand(int id);

    // Start at login, as the application under its own name.
    static bool IsStartupRegistered();
    static void RegisterStartup();
    static void UnregisterStartup();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A right click on the window's background opens its system menu.
    void contextMenuEvent(QContextMenuEvent* event) override;

    void OnInitDialog();
    void OnDestroy();

    void SetRobotStatus(const QString& state, const QString& desc);
    void SetCallStatus(const QString& count, const QString& desc);
    void UpdateReceiveStatus();

    void AddLog(int index, const char* text);
    void ShowSelectedTab();
    void UpdateHorizontalExtent();

private:
    void createControls();
    void createMenu();
    void createSystemMenu();
    void createTimers();
    void createTrayIcon();
    void OnTrayDoubleClick();
    void BringForward();
    QLabel* StatusText(int id) const;

    CRobotMqttService m_service;
    CPrivateProfile m_profile;
    QSystemTrayIcon* m_trayIcon = nullptr;
    // The tick count of a single click on the tray icon that may begin a double click.
    std::optional<std::uint32_t> m_lastTrayClick;
    bool m_bReceived = false;
    QDateTime m_tmLastReceive;
    QIcon m_hIcon;
    QFont m_fontBig;
    QFont m_fontMid;
    QFont m_fontSmall;
    QTabWidget* m_tab = nullptr;
    std::array<platform::ListBox*, LOG_LIST_COUNT> m_list{};

    // The window is set up once and torn down once.
    enum class WindowLife { NotShown, Running, Ended };
    WindowLife m_windowLife = WindowLife::NotShown;
    const QStringList m_arguments;
    QWidget* m_client = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_actionOpenIni = nullptr;
    QAction* m_actionShowHide = nullptr;
    QAction* m_actionToggleStartup = nullptr;
    QAction* m_actionExit = nullptr;
    platform::SystemMenu* m_systemMenu = nullptr;
    QTimer m_pollTimer;
    QTimer m_statusTimer;
};
