// The desktop and the shell's top bar: the foreground window's title and, for
// windows that asked for it (SHInitDialog, SHDoneButton), the Done button,
// which sends IDOK to that window. A tap on the title (or the Home key) opens
// the window switcher: the program windows, front first, and the chosen one
// comes forward with its popups. However a window covers the screen, the way
// back to every other window stays one tap away.
#include "ui/window/builtin.h"
#include "ui/window/paint.h"
#include "ui/gdi/shell_font.h"

#include <platform/shell.h>
#include <utility>
#include <vector>

namespace platform::ui {

namespace {

RECT DoneRectLocked()
{
    RECT s = ScreenRectLocked();
    return RECT{s.right - 40, 3, s.right - 4, kTopBarHeight - 3};
}

struct TopBarState {
    std::u16string title;
    bool done = false;
    HWND target = nullptr;
    RECT doneRect{};
};

TopBarState ReadState()
{
    WindowSystem& ws = TheWindows();
    std::lock_guard lock(ws.lock);
    TopBarState s;
    s.doneRect = DoneRectLocked();
    if (Window* f = FindLocked(ws.foreground)) {
        s.title = f->text;
        s.done = f->doneButton;
        s.target = f->handle;
    }
    return s;
}

void PaintTopBar(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    TopBarState s = ReadState();
    RECT client;
    GetClientRect(hwnd, &client);
    COLORREF text = SystemColor(kColorCaptionText);
    RECT title{6, 0, s.done ? s.doneRect.left - 4 : client.right - 4, client.bottom};
    DrawLabel(dc, s.title, title, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, ShellFont(9, true));
    if (s.done) {
        FrameColor(dc, s.doneRect, text);
        DrawLabel(dc, u"ok", s.doneRect, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, ShellFont(9, true));
    }
    EndPaint(hwnd, &ps);
}

// The windows a user can switch to: visible program windows that no other
// window owns (an owned popup comes forward with its owner), front first.
std::vector<std::pair<HWND, std::u16string>> SwitchableWindows()
{
    WindowSystem& ws = TheWindows();
    std::lock_guard lock(ws.lock);
    std::vector<std::pair<HWND, std::u16string>> list;
    for (Window* t : ws.topLevel)
        if (t->role == Role::App && !t->destroying && !t->owner && VisibleLocked(t))
            list.emplace_back(t->handle, t->text.empty() ? std::u16string(u"(untitled)") : t->text);
    return list;
}

void ShowSwitcher(HWND bar)
{
    std::vector<std::pair<HWND, std::u16string>> windows = SwitchableWindows();
    if (windows.empty()) return;
    HWND front = GetForegroundWindow();
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (size_t i = 0; i < windows.size(); ++i) {
        UINT flags = MF_STRING | (windows[i].first == front ? MF_CHECKED : 0);
        AppendMenuW(menu, flags, i + 1, windows[i].second.c_str());
    }
    UINT chosen = UINT(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, 0, kTopBarHeight, 0,
                                      bar, nullptr));
    DestroyMenu(menu);
    // The low bit asks for the window's last popup: a window behind its own
    // modal dialog comes forward with the dialog in front.
    if (chosen >= 1 && chosen <= windows.size() && IsWindow(windows[chosen - 1].first))
        SetForegroundWindow(HWND(uintptr_t(windows[chosen - 1].first) | 1));
}

}  // namespace

void TopBarChangedLocked()
{
    if (Window* bar = TheWindows().topBar) InvalidateWindowLocked(bar, nullptr, true);
}

LRESULT CALLBACK TopBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: PaintTopBar(hwnd); return 0;
    case WM_LBUTTONDOWN: {
        TopBarState s = ReadState();
        POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
        if (s.done && PtInRect(&s.doneRect, p)) SetCapture(hwnd);
        else ShowSwitcher(hwnd);
        return 0;
    }
    case kShowSwitcher: ShowSwitcher(hwnd); return 0;
    case WM_LBUTTONUP: {
        if (GetCapture() != hwnd) return 0;
        ReleaseCapture();
        TopBarState s = ReadState();
        POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
        if (s.done && PtInRect(&s.doneRect, p))
            PostMessageW(s.target, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return 0;
    }
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

LRESULT CALLBACK DesktopProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace platform::ui

using namespace platform::ui;

PLATFORM_API BOOL SHDoneButton(HWND hwnd, DWORD state)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    w = TopLevelOfLocked(w);
    w->doneButton = (state & (SHDB_SHOW | SHDB_SHOWCANCEL)) != 0;
    TopBarChangedLocked();
    return TRUE;
}
