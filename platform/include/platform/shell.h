// The Windows Mobile shell (aygshell): the menu bar at the bottom of the
// screen, full-screen dialogs with the Done button, activation and setting
// handling, and the tap-and-hold gesture.
//
// A top-level window makes its menu bar in WM_CREATE with SHCreateMenuBar from
// a menu-bar resource (RT_RCDATA records, see resources.h) and shortens itself
// by the bar's height; a dialog calls SHInitDialog in WM_INITDIALOG to fill
// the work area and get the Done button in the top bar (it sends IDOK). A
// window calls SHRecognizeGesture from WM_LBUTTONDOWN: it answers
// GN_CONTEXTMENU when the stylus is held still for about half a second.
// All functions belong to the user-interface thread.
#pragma once

#include <platform/winuser.h>

struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;
    COLORREF clrBk;
};
using PSHMENUBARINFO = SHMENUBARINFO*;

#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_HIDESIPBUTTON 0x0004
#define SHCMBF_COLORBK 0x0008
#define SHCMBF_HMENU 0x0010

// Messages to a menu bar: the popup of the button whose command is lParam
// (SHCMBM_GETSUBMENU) and the menu the bar was made from (SHCMBM_GETMENU);
// null when there is none. The menus stay the bar's; changes to their items
// (EnableMenuItem) show the next time they open.
#define SHCMBM_GETSUBMENU (WM_USER + 401)
#define SHCMBM_GETMENU (WM_USER + 402)

struct SHACTIVATEINFO {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
};
using PSHACTIVATEINFO = SHACTIVATEINFO*;

struct SHRGINFO {
    DWORD cbSize;
    HWND hwndClient;
    POINT ptDown;
    DWORD dwFlags;
};
using PSHRGINFO = SHRGINFO*;

#define SHRG_RETURNCMD 0x00000001
#define SHRG_NOTIFYPARENT 0x00000002
#define SHRG_LONGDELAY 0x00000008
#define SHRG_NOANIMATION 0x00000010

// The answer of SHRecognizeGesture for a hold, and the code of the WM_NOTIFY
// sent to the parent with SHRG_NOTIFYPARENT.
#define GN_CONTEXTMENU 1000

struct NMRGINFO {
    NMHDR hdr;
    POINT ptAction;
    DWORD dwItemSpec;
};
using PNMRGINFO = NMRGINFO*;

struct SHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
};
using PSHINITDLGINFO = SHINITDLGINFO*;

#define SHIDIM_FLAGS 0x0001
#define SHIDIF_DONEBUTTON 0x0001
#define SHIDIF_SIZEDLG 0x0002
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004
#define SHIDIF_SIPDOWN 0x0008
#define SHIDIF_FULLSCREENNOMENUBAR 0x0010
#define SHIDIF_EMPTYMENU 0x0020

// SHDoneButton states.
#define SHDB_SHOW 0x0001
#define SHDB_HIDE 0x0002
#define SHDB_SHOWCANCEL 0x0004

// The image index of a menu-bar button without an image.
#define I_IMAGENONE (-2)

PLATFORM_API BOOL SHCreateMenuBar(SHMENUBARINFO* info);
PLATFORM_API BOOL SHInitDialog(SHINITDLGINFO* info);
PLATFORM_API BOOL SHDoneButton(HWND hwnd, DWORD state);
PLATFORM_API DWORD SHRecognizeGesture(SHRGINFO* info);
PLATFORM_API BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
PLATFORM_API BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);
PLATFORM_API BOOL SHInitExtraControls();
PLATFORM_API BOOL SHSipPreference(HWND hwnd, int request);
