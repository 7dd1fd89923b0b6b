/*
 * Builds a window's own system menu with restore, minimise and close items, and turns each chosen
 * item into a Command signal carrying its id; DefaultSysCommand then maps an id to the matching
 * call on the window.
 */
#include "SystemMenu.h"

namespace platform {

SystemMenu::SystemMenu(QWidget* window)
    : QMenu(window)
    , m_window(window)
{
    AppendCommand(SysCommandRestore, QStringLiteral("이전 크기로(&R)"));
    m_restore = actions().constLast();
    AppendCommand(SysCommandMinimize, QStringLiteral("최소화(&N)"));
    AppendCommand(SysCommandClose, QStringLiteral("닫기(&C)"));
    connect(this, &QMenu::aboutToShow, this, [this] { m_restore->setEnabled(m_window->isMinimized()); });
}

void SystemMenu::AppendCommand(int command, const QString& text)
{
    QAction* action = addAction(text);
    // The object name is the command id in decimal, so an item can be found by its id, e.g.
    // "61536" for close (0xF060).
    action->setObjectName(QString::number(command));
    connect(action, &QAction::triggered, this, [this, command] { emit Command(command); });
}

void DefaultSysCommand(QWidget* window, int command)
{
    // The low four bits are masked off, so an id such as 0xF022 still counts as minimise.
    switch (command & 0xFFF0) {
    case SysCommandMinimize: window->showMinimized(); break;
    case SysCommandClose: window->close(); break;
    case SysCommandRestore: window->showNormal(); break;
    }
}

} // namespace platform
