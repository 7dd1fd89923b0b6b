#pragma once

// Resource ids of the monitor: dialogs, menu, icon, controls, commands and timers.

// Dialogs
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_OSTRELA_DIALOG = 102;

// Menu 128 and icon 128 share the id; so does the tray icon.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr const char* IDR_MAINFRAME_ICON = ":/res/icon128.png";

// The about item of the main window's system menu; any command from 16 to 31 opens the about box.
inline constexpr int IDM_ABOUTBOX = 0x0010;

// Controls of the main dialog
inline constexpr int IDC_TAB = 1001;
inline constexpr int IDC_BUTTON_CLEAR = 1003;
inline constexpr int IDC_BUTTON_SCROLL_END = 1004;
inline constexpr int IDC_ROBOT_STATE = 1005;
inline constexpr int IDC_CALL_STATE = 1006;
inline constexpr int IDC_ROBOT_DESC = 1007;
inline constexpr int IDC_CALL_DESC = 1008;
inline constexpr int IDC_RECEIVE_STATUS = 1009;
inline constexpr int IDC_ROBOT_CAPTION = 1010;
inline constexpr int IDC_CALL_CAPTION = 1011;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_STATIC = -1;

// The five log lists: list i has the id IDC_LIST_FIRST + i.
inline constexpr int IDC_LIST_FIRST = 101;
inline constexpr int LOG_LIST_COUNT = 5;

// Commands of menu 128
inline constexpr int ID_SHOW_HIDE = 32771;
inline constexpr int ID_TOGGLE_STARTUP = 32772;
inline constexpr int ID_OPEN_INI = 32776;
inline constexpr int ID_APP_EXIT = 57665;

// Timers of the main dialog
inline constexpr int TIMER_POLL = 10005;
inline constexpr int TIMER_STATUS = 10006;
