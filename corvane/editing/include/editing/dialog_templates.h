// The templates of the editing dialogs, in dialog units: 129 "Select" and 131
// "Filter Info" (shared by the pin dialog). The program registers them once at
// start-up under its module instance, where DialogBase::RunModal finds them:
//
//   RegisterEditingDialogs(instance);
#pragma once

#include <platform/resources.h>

namespace corvane {

constexpr UINT kFilterInfoDialogResource = 131;

// The styles and predefined classes (by atom) the viewer's dialog templates use.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr WORD kButton = 0x0080, kStatic = 0x0082, kListBox = 0x0083;
constexpr DWORD kListStyle = WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY;

PlatformDialogTemplate SelectDialogTemplate();
PlatformDialogTemplate FilterInfoDialogTemplate();

// Registers both templates; FALSE when the platform refuses one.
BOOL RegisterEditingDialogs(HINSTANCE instance);

} // namespace corvane
