// A small program on the window system: a main window with a menu bar (left
// soft key "Dialog", right soft key a "Menu" popup with a greyed item and a
// submenu), a select dialog with a sorted list, a message box and a save
// dialog. Each command it carries out is printed on stdout, so scripted runs
// (headless input scripts, or a person under Xvfb) can check what happened.
//
//   windows_demo                     run the program
//   windows_demo --front CLASS TITLE bring another program's window to the
//                                    front, as a second instance does; exit
//                                    code 0 when found, 3 when not
#include <platform/commdlg.h>
#include <platform/gdi.h>
#include <platform/resources.h>
#include <platform/shell.h>
#include <platform/winuser.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// An arbitrary handle value that serves as a key: main registers the strings, menu and bar under
// it, and the menu bar call in WM_CREATE names the same value.
const HINSTANCE kModule = HINSTANCE(uintptr_t(0xD3E0));
constexpr UINT kDialog = 100, kMessage = 101, kSave = 102, kGreyed = 103, kExit = 40000;

// A nested menu written as a flat list: MF_POPUP opens a level and MF_END closes the innermost
// one. The first MF_END closes "More", the second "Menu", so a new popup needs its own MF_END.
const PLATFORM_MENU_ENTRY kMenu[] = {
    {MF_POPUP, 0, u"Menu"},
    {MF_STRING, kMessage, u"Message"},
    {MF_STRING, kSave, u"Save..."},
    {MF_STRING | MF_GRAYED, kGreyed, u"Greyed"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, u"More"},
    {MF_STRING, kExit, u"Exit"},
    {MF_END, 0, nullptr},
    {MF_END, 0, nullptr},
};
const WORD kBar[] = {200, 2, 0xFFFE, kDialog, 4, 0x10, 1, 0, 0xFFFF, 0xFFFE, 40001, 4, 0x18, 2, 0, 0};

void Say(const char* text)
{
    // The flush matters when stdout is a pipe, which is block buffered: a script waiting for
    // "ready" would otherwise see nothing until exit.
    std::printf("%s\n", text);
    std::fflush(stdout);
}

INT_PTR CALLBACK SelectProc(HWND dlg, UINT m, WPARAM w, LPARAM)
{
    if (m == WM_INITDIALOG) {
        SHINITDLGINFO init{SHIDIM_FLAGS, dlg, 0x2D};
        SHInitDialog(&init);
        for (const char16_t* name : {u"Video Renderer", u"audio decoder", u"Tarn Monitor"})
            SendDlgItemMessageW(dlg, 1002, LB_ADDSTRING, 0, LPARAM(name));
        return TRUE;
    }
    if (m == WM_COMMAND) {
        WORD id = LOWORD(w);
        // A double tap on a row counts as pressing Next, so both print and return 1001.
        if (id == 1002 && HIWORD(w) == LBN_DBLCLK) id = 1001;
        if (id == 1001 || id == IDOK || id == IDCANCEL) {
            // LB_GETTEXT is given no buffer size, so this must hold the longest item and its null;
            // "Video Renderer" needs 15 units. It stays empty when no row is selected.
            WCHAR text[64] = {};
            LRESULT sel = SendDlgItemMessageW(dlg, 1002, LB_GETCURSEL, 0, 0);
            if (sel != LB_ERR) SendDlgItemMessageW(dlg, 1002, LB_GETTEXT, WPARAM(sel), LPARAM(text));
            std::string chosen(text, text + std::char_traits<char16_t>::length(text));
            std::printf("dialog %d %s\n", id, chosen.c_str());
            std::fflush(stdout);
            EndDialog(dlg, id);
        }
        return TRUE;
    }
    return FALSE;
}

void RunSelect(HWND owner)
{
    PlatformDialogTemplate t(WS_POPUP | WS_CAPTION, 0, 0, 156, 124, u"Select", 8, u"MS Shell Dlg");
    DWORD child = WS_CHILD | WS_VISIBLE;
    t.AddItem(child | SS_LEFT, 7, 7, 142, 8, 1003, 0x0082, u"Select filter");
    // LBS_NOTIFY makes the list report double taps, which SelectProc turns into Next; LBS_SORT
    // orders the names whatever order they are added in.
    t.AddItem(child | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY, 7, 17, 142, 81, 1002, 0x0083, u"");
    t.AddItem(child | WS_TABSTOP, 23, 103, 36, 14, IDCANCEL, 0x0080, u"Cancel");
    t.AddItem(child | WS_TABSTOP | BS_DEFPUSHBUTTON, 90, 103, 36, 14, 1001, 0x0080, u"Next");
    DialogBoxIndirectParamW(kModule, t.Data(), owner, SelectProc, 0);
}

void RunSave(HWND owner)
{
    // The buffer is input as well as output: starting empty means no file name is proposed.
    WCHAR path[MAX_PATH] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = u"log";
    if (!GetSaveFileNameW(&ofn)) {
        Say("save cancelled");
        return;
    }
    std::string p(path, path + std::char_traits<char16_t>::length(path));
    std::printf("save %s\n", p.c_str());
    std::fflush(stdout);
}

void ContextMenu(HWND hwnd, int x, int y)
{
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kMessage, u"Message");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, kGreyed, u"Greyed");
    POINT p{x, y};
    // The gesture reports a client position, but the popup is placed in screen coordinates.
    ClientToScreen(hwnd, &p);
    // Without TPM_RETURNCMD the choice arrives at hwnd as WM_COMMAND, so MainProc handles it
    // exactly like a menu bar command.
    TrackPopupMenuEx(menu, 0, p.x, p.y, hwnd, nullptr);
    DestroyMenu(menu);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_CREATE: {
        SHMENUBARINFO mb{};
        mb.cbSize = sizeof mb;
        mb.hwndParent = hwnd;
        mb.nToolBarId = 200;
        mb.hInstRes = kModule;
        if (SHCreateMenuBar(&mb)) {
            RECT r, b;
            GetWindowRect(hwnd, &r);
            GetWindowRect(mb.hwndMB, &b);
            // Shortens the window by the bar's height so that the bar does not cover its lower
            // edge: 294 high with a 26-high bar becomes 268. No repaint is asked for, as main
            // shows the window later.
            MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top - (b.bottom - b.top), FALSE);
        }
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH brush = CreateSolidBrush(RGB(128, 80, 0));
        RECT box{40, 40, 200, 120};
        FillRect(dc, &box, brush);
        // FillRect does not take over the brush, so each paint must delete the one it made.
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        // The casts through short keep the sign of the packed coordinates: 0xFFFF becomes -1, not
        // 65535. SHRG_RETURNCMD asks for the gesture as the return value.
        SHRGINFO rg{sizeof rg, hwnd, POINT{short(LOWORD(l)), short(HIWORD(l))}, SHRG_RETURNCMD};
        if (SHRecognizeGesture(&rg) == GN_CONTEXTMENU) {
            Say("hold");
            ContextMenu(hwnd, rg.ptDown.x, rg.ptDown.y);
        } else {
            Say("tap");
        }
        return 0;
    }
    case WM_COMMAND:
        switch (LOWORD(w)) {
        case kDialog: RunSelect(hwnd); return 0;
        case kMessage:
            Say("message");
            MessageBoxW(hwnd, u"Hello from the demo", u"Demo", MB_OK);
            Say("message closed");
            return 0;
        case kSave: RunSave(hwnd); return 0;
        // Closing goes through DefWindowProcW, which destroys the window; WM_DESTROY then posts
        // the quit message that ends the loop in main.
        case kExit: SendMessageW(hwnd, WM_CLOSE, 0, 0); return 0;
        default: return DefWindowProcW(hwnd, m, w, l);
        }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, m, w, l);
    }
}

std::u16string Wide(const char* s) { return std::u16string(s, s + std::strlen(s)); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--front") == 0) {
        HWND other = FindWindowW(Wide(argv[2]).c_str(), Wide(argv[3]).c_str());
        if (!other) return 3;
        // Setting the low bit of the handle is the Windows Mobile idiom for activating a window
        // together with the windows it owns, such as an open dialog. Exit code 4 means the window
        // was found but could not be brought forward.
        return SetForegroundWindow(HWND(uintptr_t(other) | 1)) ? 0 : 4;
    }
    // All four registrations must come before CreateWindowExW, because WM_CREATE runs inside that
    // call and builds the menu bar from them. The menu and the bar data share the number 200,
    // which nToolBarId repeats.
    PlatformRegisterString(kModule, 1, u"Dialog");
    PlatformRegisterString(kModule, 2, u"Menu");
    PlatformRegisterMenu(kModule, 200, kMenu, std::size(kMenu));
    PlatformRegisterResource(kModule, RT_RCDATA, 200, kBar, sizeof kBar);
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = kModule;
    wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = u"CorvaneDemo";
    if (!RegisterClassW(&wc)) return 1;
    HWND hwnd = CreateWindowExW(0, u"CorvaneDemo", u"demo", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, kModule, nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    Say("ready");
    MSG msg;
    // GetMessageW returns 0 for the quit message, whose wParam is the code given to
    // PostQuitMessage.
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    Say("exit");
    return int(msg.wParam);
}
