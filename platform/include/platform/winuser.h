// The window system of the device: classes, windows, messages and the message
// loop, painting, input, menus, dialogs, controls and message boxes.
//
// A program registers a class (RegisterClassW), creates windows of it
// (CreateWindowExW) and runs GetMessageW / TranslateMessage / DispatchMessageW
// until WM_QUIT. Windows belong to the thread that created them; their
// procedures run on that thread only. PostMessageW, PostThreadMessageW and
// InvalidateRect are safe from any thread; SendMessageW to a window of another
// thread waits until that thread handles it. Every function checks its handles
// and pointers and fails as published (FALSE / 0 / NULL with a last error)
// rather than crashing on a stale or null argument.
//
// The screen is the device's: 240 x 320 pixels by default, a 26-pixel shell
// bar at the top with the foreground window's title, the work area under it.
#pragma once

#include <platform/types.h>

// Window-manager error codes (GetLastError).
#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
// The guard tests ERROR_CANNOT_FIND_WND_CLASS alone, so a header that defines that name before
// this one is included switches off the whole block and must supply these other codes too.
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_CHILD_WINDOW_MENU 1436L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif

// ---- Callback and record types ---------------------------------------------

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);
using ATOM = WORD;

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    // Bytes kept per window and reached by index 0 and up through the window-long calls. A class
    // whose windows run as dialogs needs at least DLGWINDOWEXTRA here, because the DWL_ slots live
    // in these bytes.
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    // Holds either a real brush or a system colour index plus 1 cast to HBRUSH: COLOR_WINDOW (5)
    // is passed as 6. The added 1 keeps COLOR_SCROLLBAR (0) distinct from a null brush, which
    // means that the window erases its own background.
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};
using PWNDCLASSW = WNDCLASSW*;
using LPWNDCLASSW = WNDCLASSW*;

// The members are the arguments of CreateWindowExW in reverse order, which is why cy stands before
// cx and y before x; initialise or copy it by name, not by position. The lParam of WM_NCCREATE and
// WM_CREATE points to it.
struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    // For a WS_CHILD window this slot carries the control id cast to HMENU, not a menu.
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    // Signed here although CreateWindowExW takes a DWORD: a WS_POPUP window shows a negative
    // value, so test bits with a mask instead of comparing magnitudes.
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

struct MSG {
    // Null for a message from PostThreadMessageW. DispatchMessageW has no procedure to call for
    // it, so the loop must handle such a message itself.
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // A 32-bit millisecond count that wraps after about 49.7 days; take differences in unsigned
    // arithmetic instead of comparing two times directly.
    DWORD time;
    // In screen coordinates, whereas stylus messages pack client coordinates into lParam.
    POINT pt;
};
using PMSG = MSG*;
using LPMSG = MSG*;

struct PAINTSTRUCT {
    HDC hdc;
    // Nonzero when the background still has to be erased by the painting code, because
    // WM_ERASEBKGND was answered with 0.
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Must stay the first member of any larger notification record, as in NMRGINFO: the receiver of
// WM_NOTIFY reads lParam as an NMHDR, looks at the code, and then casts the same pointer to the
// full record.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
using LPNMHDR = NMHDR*;

struct TPMPARAMS {
    // Set to sizeof(TPMPARAMS) before the call; with the 16-byte RECT after it that is 20.
    UINT cbSize;
    RECT rcExclude;
};
using LPTPMPARAMS = TPMPARAMS*;

// ---- Messages ----------------------------------------------------------------

#define WM_NULL 0x0000
// Arrives while CreateWindowExW is still running, so a variable that is to receive its result is
// not set yet; use the hwnd argument. An answer of -1 abandons the creation.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
// Comes back for as long as the window has an invalid area, so a handler that neither calls
// BeginPaint nor validates the area makes the loop spin.
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
// The same number as WM_SETTINGCHANGE, so one switch cannot have a case for both names.
#define WM_WININICHANGE 0x001A
#define WM_CANCELMODE 0x001F
#define WM_VKEYTOITEM 0x002E
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
// Precedes WM_CREATE, and its answer has the opposite sense: 0 abandons the creation, where
// WM_CREATE uses 0 to go on.
#define WM_NCCREATE 0x0081
// Comes after WM_DESTROY, once the children are gone, which makes it the place to free per-window
// data that late messages may still read.
#define WM_NCDESTROY 0x0082
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
// The answer is a brush handle. A dialog procedure returns it directly, unlike most answers, which
// go through DWL_MSGRESULT.
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_CAPTURECHANGED 0x0215
// Start of the numbers private to a window class, so the same value means different things to
// different classes: DM_GETDEFID is WM_USER + 0 to a dialog, and SHCMBM_GETSUBMENU is WM_USER +
// 401 = 1425 to a menu bar.
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_ACTIVATE
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// WM_SIZE
#define SIZE_RESTORED 0

// Mouse key state in wParam of stylus messages.
#define MK_LBUTTON 0x0001

// Virtual keys.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
// The device's hardware keys that share codes with desktop keys: Home is the
// Windows key, Back is Escape.
#define VK_THOME VK_LWIN
// Because Back and Escape are one code, a key handler cannot tell them apart, and TranslateMessage
// adds the Escape WM_CHAR for Back as well.
#define VK_TBACK VK_ESCAPE

// ---- Styles --------------------------------------------------------------------

#define WS_OVERLAPPED 0x00000000L
// Where long is 64 bits this constant is positive, while a LONG style holding only this bit is
// negative. Masking works for both; an equality test does not.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
// Two bits, WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000). A window with just a border also
// gives a nonzero mask result, so compare (style & WS_CAPTION) with WS_CAPTION.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_EX_TOPMOST 0x00000008L

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
// Without this class style the second tap of a pair arrives as another WM_LBUTTONDOWN instead of
// WM_LBUTTONDBLCLK.
#define CS_DBLCLKS 0x0008

#define CW_USEDEFAULT ((int)0x80000000)

// Window-long indices. The DWL_ slots follow the published rule: DWL_DLGPROC
// after an LRESULT, DWL_USER after a DLGPROC, so on a 64-bit host they are 8
// and 16 (on the 32-bit device 4 and 8).
#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
// The GWLP_ names are the same numbers as the GWL_ ones. Pointer width comes from calling the Ptr
// function, not from choosing the longer name.
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_HINSTANCE GWL_HINSTANCE
#define GWLP_ID GWL_ID
#define GWLP_USERDATA GWL_USERDATA
// A dialog procedure's return value says whether it handled the message; the message's actual
// result is stored in this slot before returning TRUE.
#define DWL_MSGRESULT 0
#define DWL_DLGPROC (DWL_MSGRESULT + (int)sizeof(LRESULT))
#define DWL_USER (DWL_DLGPROC + (int)sizeof(DLGPROC))
#define DWLP_MSGRESULT DWL_MSGRESULT
#define DWLP_DLGPROC DWL_DLGPROC
#define DWLP_USER DWL_USER
// Total size of the three DWL_ slots: 8 + 8 + 8 = 24 with 64-bit pointers, 4 + 4 + 4 = 12 with
// 32-bit ones. Extra bytes of a class's own start at this index.
#define DLGWINDOWEXTRA (DWL_USER + (int)sizeof(LONG_PTR))

// ShowWindow.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos.
#define HWND_TOP ((HWND)0)
// Together with HWND_TOP (null) these are markers for the insertAfter argument, not windows. A
// null insertAfter therefore asks for the top, and SWP_NOZORDER is what leaves the order alone.
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
// The SWP_NO flags switch parts off: with flags 0 a SetWindowPos call moves, sizes, reorders and
// activates in one go.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

// GetWindow.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// PeekMessage.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// GetSystemMetrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

// System colours (GetSysColor; a class brush may be a colour index + 1).
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18

// ---- Controls ------------------------------------------------------------------

#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_NOPREFIX 0x00000080L

#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
// Found in the high word of WM_COMMAND's wParam. A menu choice has 0 there as well, so tell the
// two apart by lParam, which is the control's window for a button and 0 for a menu.
#define BN_CLICKED 0

#define BM_CLICK 0x00F5

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

#define ES_LEFT 0x0000L
#define ES_AUTOHSCROLL 0x0080L
#define EN_CHANGE 0x0300
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_LIMITTEXT 0x00C5

#define LBS_NOTIFY 0x0001L
// The list chooses the position on LB_ADDSTRING, so use the index it answers for LB_SETITEMDATA.
// LB_INSERTSTRING puts the string where it is told, even in a sorted list.
#define LBS_SORT 0x0002L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
// Later items move down by one, so delete several from the highest index to the lowest.
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
// The message carries no buffer size. Ask LB_GETTEXTLEN first and allow one more unit for the
// terminator.
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_SETTOPINDEX 0x0197
// An item whose stored value is -1 looks the same as LB_ERR, so check the index separately if that
// value is possible.
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_GETITEMHEIGHT 0x01A1
#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3

// ---- Dialogs and message boxes -------------------------------------------------

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_YESNO 0x00000004L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
// The icon is a small number in bits 4 to 6, not a set of flags: 0x30 is also MB_ICONHAND |
// MB_ICONQUESTION. Mask with 0x70 and compare.
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_SETFOREGROUND 0x00010000L

#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_FIXEDSYS 0x0008L
#define DS_CENTER 0x0800L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
// The high word of a DM_GETDEFID answer when a default button exists: id 1 gives 0x534B0001. It
// lets the caller tell a found id from an answer of 0.
#define DC_HASDEFID 0x534B

// Dialog templates in memory (WORD-aligned; items start on DWORD boundaries).
#pragma pack(push, 2)
struct DLGTEMPLATE {
    // The 2-byte packing makes the record 18 bytes (4 + 4 + 5 x 2) instead of 20. The menu, class
    // and title follow directly at offset 18, so a changed packing would misread them.
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    // Position and size are in dialog units, which MapDialogRect turns into pixels: a quarter of
    // the average character width across, an eighth of the character height down.
    short x;
    short y;
    short cx;
    short cy;
};
// Also 18 bytes under the packing, followed by class, text and creation data of varying length.
// Stepping through items therefore means parsing these and rounding up to 4, not indexing an
// array.
struct DLGITEMTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
};
#pragma pack(pop)
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;
using LPDLGTEMPLATEW = DLGTEMPLATE*;

// Keeps the low 16 bits: an id of 70000 would become 4464.
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)(WORD)(i))
// A null pointer also passes this test, so check for null first where it has a meaning of its own.
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// ---- Menus -------------------------------------------------------------------------

#define MF_INSERT 0x00000000L
#define MF_STRING 0x00000000L
// Zero, like MF_STRING, MF_UNCHECKED and MF_BYCOMMAND, so it cannot be found with a mask; an item
// is enabled when neither MF_GRAYED nor MF_DISABLED is set.
#define MF_ENABLED 0x00000000L
#define MF_UNCHECKED 0x00000000L
#define MF_BYCOMMAND 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_BITMAP 0x00000004L
#define MF_CHECKED 0x00000008L
// With this flag idNewItem carries the submenu's handle instead of a command, which is why that
// parameter is a pointer-sized UINT_PTR.
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_END 0x00000080L
#define MF_OWNERDRAW 0x00000100L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L

#define TPM_LEFTBUTTON 0x0000L
#define TPM_LEFTALIGN 0x0000L
#define TPM_TOPALIGN 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
// Makes the BOOL result of the tracking call the chosen command. 0 then means that nothing was
// chosen, so no item should have the id 0.
#define TPM_RETURNCMD 0x0100L
#define TPM_HORPOSANIMATION 0x0400L
#define TPM_HORNEGANIMATION 0x0800L
#define TPM_VERPOSANIMATION 0x1000L
#define TPM_VERNEGANIMATION 0x2000L
#define TPM_NOANIMATION 0x4000L

// ---- Classes and windows -------------------------------------------------------

PLATFORM_API ATOM RegisterClassW(const WNDCLASSW* wc);
PLATFORM_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
PLATFORM_API BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* wc);
PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
#define CreateWindowW(c, n, s, x, y, w, h, p, m, i, a) CreateWindowExW(0, c, n, s, x, y, w, h, p, m, i, a)
PLATFORM_API BOOL DestroyWindow(HWND hwnd);
PLATFORM_API BOOL IsWindow(HWND hwnd);
PLATFORM_API BOOL IsWindowVisible(HWND hwnd);
PLATFORM_API BOOL IsChild(HWND parent, HWND hwnd);
PLATFORM_API BOOL ShowWindow(HWND hwnd, int command);
PLATFORM_API BOOL UpdateWindow(HWND hwnd);
PLATFORM_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
PLATFORM_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
PLATFORM_API BOOL GetWindowRect(HWND hwnd, LPRECT rect);
PLATFORM_API BOOL GetClientRect(HWND hwnd, LPRECT rect);
PLATFORM_API BOOL ClientToScreen(HWND hwnd, LPPOINT point);
PLATFORM_API BOOL ScreenToClient(HWND hwnd, LPPOINT point);
PLATFORM_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
PLATFORM_API HWND GetParent(HWND hwnd);
PLATFORM_API HWND SetParent(HWND child, HWND newParent);
PLATFORM_API HWND GetWindow(HWND hwnd, UINT command);
PLATFORM_API HWND GetDesktopWindow();
PLATFORM_API HWND WindowFromPoint(POINT point);
// Returns whether the window was disabled before, not whether the call succeeded.
PLATFORM_API BOOL EnableWindow(HWND hwnd, BOOL enable);
PLATFORM_API BOOL IsWindowEnabled(HWND hwnd);
PLATFORM_API HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
PLATFORM_API BOOL SetForegroundWindow(HWND hwnd);
PLATFORM_API HWND GetForegroundWindow();
PLATFORM_API HWND GetActiveWindow();
PLATFORM_API HWND SetActiveWindow(HWND hwnd);
PLATFORM_API BOOL BringWindowToTop(HWND hwnd);
PLATFORM_API HWND SetFocus(HWND hwnd);
PLATFORM_API HWND GetFocus();
PLATFORM_API HWND SetCapture(HWND hwnd);
PLATFORM_API BOOL ReleaseCapture();
PLATFORM_API HWND GetCapture();
// LONG is 32 bits while procedures, instances and user data are pointers:
// the Ptr forms reach every slot. The 32-bit forms refuse the code-pointer
// slots (GWL_WNDPROC, GWL_HINSTANCE, a dialog's DWL_DLGPROC) with 0 and
// ERROR_INVALID_INDEX, and read or write GWL_USERDATA and extra bytes as 32-bit
// values. Extra bytes are rounded up to whole pointers, so a class asking for
// 4 bytes can keep a pointer at index 0.
PLATFORM_API LONG GetWindowLongW(HWND hwnd, int index);
PLATFORM_API LONG SetWindowLongW(HWND hwnd, int index, LONG value);
PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
// Returns the previous value. When replacing GWLP_WNDPROC, keep it and pass unhandled messages to
// it through CallWindowProcW.
PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
PLATFORM_API BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
// maxCount includes the terminator but GetWindowTextLengthW does not: a title of 5 units needs a
// buffer and a maxCount of 6.
PLATFORM_API int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount);
PLATFORM_API int GetWindowTextLengthW(HWND hwnd);
PLATFORM_API int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount);
PLATFORM_API int GetSystemMetrics(int index);
PLATFORM_API DWORD GetSysColor(int index);
PLATFORM_API HBRUSH GetSysColorBrush(int index);
PLATFORM_API DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

// ---- Messages and the loop -------------------------------------------------------

PLATFORM_API LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so whatever wParam or lParam points to must outlive the
// call; a local buffer would be gone by then.
PLATFORM_API BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Has three outcomes despite the BOOL: positive for a message, 0 for WM_QUIT, -1 for an error.
// Loop while the result is greater than 0, or an error counts as a message.
PLATFORM_API BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
PLATFORM_API BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
PLATFORM_API BOOL WaitMessage();
// Adds WM_CHAR for Enter, Backspace, Escape and Tab; printable characters
// come from the presenter as WM_CHAR of their own (it knows the layout).
PLATFORM_API BOOL TranslateMessage(const MSG* msg);
PLATFORM_API LRESULT DispatchMessageW(const MSG* msg);
PLATFORM_API void PostQuitMessage(int exitCode);
PLATFORM_API LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Packs two signed 16-bit screen coordinates; convert LOWORD and HIWORD to short, or negative
// positions turn into large ones.
PLATFORM_API DWORD GetMessagePos();
PLATFORM_API LONG GetMessageTime();
PLATFORM_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
// A WM_TIMER already in the queue can still arrive afterwards, so the handler should tolerate one
// late tick.
PLATFORM_API BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- Painting ----------------------------------------------------------------------

PLATFORM_API HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
PLATFORM_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
PLATFORM_API HDC GetDC(HWND hwnd);
PLATFORM_API int ReleaseDC(HWND hwnd, HDC dc);
PLATFORM_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
PLATFORM_API BOOL ValidateRect(HWND hwnd, const RECT* rect);
PLATFORM_API BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);

// ---- Rectangles ----------------------------------------------------------------------

PLATFORM_API BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
PLATFORM_API BOOL SetRectEmpty(LPRECT rect);
PLATFORM_API BOOL CopyRect(LPRECT dst, const RECT* src);
PLATFORM_API BOOL IsRectEmpty(const RECT* rect);
// Left and top belong to the rectangle, right and bottom do not: {0, 0, 10, 10} contains (9, 9)
// but not (10, 10).
PLATFORM_API BOOL PtInRect(const RECT* rect, POINT point);
PLATFORM_API BOOL OffsetRect(LPRECT rect, int dx, int dy);
// Moves both opposite edges, so dx = 2 widens the rectangle by 4; negative values shrink it.
PLATFORM_API BOOL InflateRect(LPRECT rect, int dx, int dy);
PLATFORM_API BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
PLATFORM_API BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);
PLATFORM_API BOOL EqualRect(const RECT* a, const RECT* b);

// ---- Menus ---------------------------------------------------------------------------

PLATFORM_API HMENU CreateMenu();
PLATFORM_API HMENU CreatePopupMenu();
PLATFORM_API BOOL DestroyMenu(HMENU menu);
PLATFORM_API BOOL IsMenu(HMENU menu);
PLATFORM_API BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR text);
PLATFORM_API BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR text);
PLATFORM_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// Detaches a submenu without destroying it, leaving its handle to the caller, whereas DeleteMenu
// destroys the submenu as well.
PLATFORM_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// Returns the previous state (MF_ENABLED, MF_GRAYED or MF_DISABLED), or -1 for no such item.
PLATFORM_API BOOL EnableMenuItem(HMENU menu, UINT idEnableItem, UINT enable);
PLATFORM_API DWORD CheckMenuItem(HMENU menu, UINT idCheckItem, UINT check);
PLATFORM_API HMENU GetSubMenu(HMENU menu, int position);
PLATFORM_API int GetMenuItemCount(HMENU menu);
PLATFORM_API UINT GetMenuItemID(HMENU menu, int position);
PLATFORM_API UINT GetMenuState(HMENU menu, UINT id, UINT flags);
PLATFORM_API int GetMenuStringW(HMENU menu, UINT id, LPWSTR buffer, int maxCount, UINT flags);
PLATFORM_API HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
PLATFORM_API BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
PLATFORM_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

// ---- Dialogs -------------------------------------------------------------------------

PLATFORM_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                             DLGPROC proc, LPARAM initParam);
// Returns the value given to EndDialog once the dialog has closed, and -1 if it could not be
// created; avoid -1 as a result of your own.
PLATFORM_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc,
                                     LPARAM initParam);
#define DialogBoxW(i, t, o, p) DialogBoxParamW(i, t, o, p, 0)
#define DialogBoxIndirectW(i, t, o, p) DialogBoxIndirectParamW(i, t, o, p, 0)
// Returns at once with a modeless dialog. Its keyboard handling depends on the caller's loop
// passing messages to IsDialogMessageW, and it is closed with DestroyWindow, not EndDialog.
PLATFORM_API HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                             DLGPROC proc, LPARAM initParam);
PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result);
// Calls the dialog procedure itself, so calling it from inside a DLGPROC recurses; it is meant for
// the window procedure of a private dialog class.
PLATFORM_API LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// A nonzero answer means that the message has been processed, including translation and dispatch;
// handing it on again would deliver it twice.
PLATFORM_API BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
PLATFORM_API HWND GetDlgItem(HWND dialog, int id);
PLATFORM_API int GetDlgCtrlID(HWND hwnd);
PLATFORM_API BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
PLATFORM_API UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount);
PLATFORM_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
PLATFORM_API LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL MapDialogRect(HWND dialog, LPRECT rect);
PLATFORM_API LONG GetDialogBaseUnits();
PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
PLATFORM_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// ---- Resources --------------------------------------------------------------------------

PLATFORM_API int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int maxCount);
PLATFORM_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
PLATFORM_API BOOL DestroyIcon(HICON icon);
