/*
 * Constant tables from which DialogTemplate::Build creates each dialog's widgets; every item gives
 * a control id, a kind, a text, four layout numbers and style flags. The dialogs then find their
 * controls with findChild, using the id's decimal string as the name, so an id that is looked up
 * must be unique. IDC_STATIC items share -1 and are never looked up.
 */
#pragma once

#include "DialogTemplate.h"
#include "Resource.h"

// Dialog 102, the main window: robot and call status above, the log tabs below.
inline constexpr unsigned statusTextStyle =
    platform::DialogItem::Border | platform::DialogItem::HCenter | platform::DialogItem::VCenter;
// Captions are centred like the status texts but drawn without their border.
inline constexpr unsigned captionStyle = platform::DialogItem::HCenter | platform::DialogItem::VCenter;
// Buttons take focus by Tab, but none is the default, so COstrelaDlg::keyPressEvent handles Enter.
inline constexpr unsigned buttonStyle = platform::DialogItem::TabStop;

// The log lists are not in this table; OnInitDialog lays five lists over IDC_TAB's rectangle at
// run time.
inline constexpr platform::DialogItem ostrelaDialogItems[] = {
    {IDC_ROBOT_STATE, platform::DialogItem::StaticText, "", 8, 24, 172, 44, statusTextStyle},
    {IDC_ROBOT_DESC, platform::DialogItem::StaticText, "", 8, 68, 172, 16, statusTextStyle},
    {IDC_CALL_STATE, platform::DialogItem::StaticText, "", 196, 24, 96, 20, statusTextStyle},
    {IDC_CALL_DESC, platform::DialogItem::StaticText, "", 196, 44, 96, 16, statusTextStyle},
    {IDC_TAB, platform::DialogItem::TabControl, "", 8, 100, 306, 94, 0},
    {IDC_BUTTON_CLEAR, platform::DialogItem::PushButton, "지우기", 8, 196, 48, 12, buttonStyle},
    {IDC_BUTTON_SCROLL_END, platform::DialogItem::PushButton, "끝으로", 60, 196, 48, 12, buttonStyle},
    {IDCANCEL, platform::DialogItem::PushButton, "감추기", 264, 200, 52, 12, buttonStyle},
    {IDC_ROBOT_CAPTION, platform::DialogItem::StaticText, "로봇:", 8, 8, 172, 16, captionStyle},
    {IDC_CALL_CAPTION, platform::DialogItem::StaticText, "환자 호출:", 196, 8, 96, 16, captionStyle},
    {IDC_RECEIVE_STATUS, platform::DialogItem::StaticText, "", 196, 68, 96, 16, captionStyle},
};

inline constexpr platform::DialogTemplate ostrelaDialogTemplate{IDD_OSTRELA_DIALOG, 320, 214, ostrelaDialogItems};

// Dialog 100, the about box.
inline constexpr platform::DialogItem aboutDialogItems[] = {
    {IDC_STATIC, platform::DialogItem::Icon, IDR_MAINFRAME_ICON, 14, 14, 21, 20, 0},
    {IDC_STATIC, platform::DialogItem::StaticText, "Ostrela, 버전 1.0", 42, 14, 114, 8, 0},
    {IDOK, platform::DialogItem::PushButton, "확인", 113, 41, 50, 14,
     platform::DialogItem::DefPushButton | platform::DialogItem::TabStop},
};

inline constexpr platform::DialogTemplate aboutDialogTemplate{IDD_ABOUTBOX, 170, 62, aboutDialogItems};
