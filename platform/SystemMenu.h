#pragma once

#include <QMenu>

namespace platform {

// The window commands that a window's system menu sends.
enum SystemCommand : int {
    SysCommandMinimize = 0xF020,
    SysCommandClose = 0xF060,
    SysCommandRestore = 0xF120,
};

// A window's own system menu: "이전 크기로", "최소화" and "닫기", restore
// enabled only while the window is minimised. Each item, and each item the
// owner appends, sends its command id through Command.
class SystemMenu : public QMenu {
    Q_OBJECT

public:
    explicit SystemMenu(QWidget* window);

    void AppendCommand(int command, const QString& text);

signals:
    void Command(int command);

private:
    QWidget* m_window;
    QAction* m_restore;
};

// What a window does with a system command that its owner leaves alone:
// restore, minimise and close act on the window; any other does nothing.
void DefaultSysCommand(QWidget* window, int command);

} // namespace platform
