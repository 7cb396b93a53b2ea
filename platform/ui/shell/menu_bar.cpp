// The shell's menu bar: SHCreateMenuBar and the bar's window.
//
// A bar is a popup window owned by its program window, 26 pixels high at the
// bottom of the screen, shown and hidden with its owner and kept above it in
// z-order. It has up to two soft keys, left and right halves: a plain button
// posts its command to the owner as WM_COMMAND; a drop-down button opens its
// popup upwards from the bar, and the chosen item arrives at the owner.
#include "ui/window/builtin.h"
#include "ui/shell/menu.h"
#include "ui/window/paint.h"
#include "ui/window/resource_table.h"
#include "ui/gdi/shell_font.h"
#include "ui/window/text.h"

#include <platform/kernel.h>
#include <platform/shell.h>

#include <cstring>

namespace platform::ui {

namespace {

// Builds the bar and turns taps on it into commands or popups. SHCreateMenuBar fills a MenuBarData
// from a record or a menu resource, creates the window and only then attaches the data, so
// MenuBarProc falls back to default handling until that is done. A press marks a button and takes
// the capture; a release on the same button goes to Fire. The loaded menu belongs to the bar, and
// the popups its buttons refer to are submenus of it, so they last until WM_DESTROY.
struct Button {
    UINT command = 0;
    std::u16string label;
    bool enabled = true;
    HMENU popup = nullptr;
};

struct MenuBarData : ControlData {
    std::vector<Button> buttons;
    HMENU menu = nullptr;  // the loaded menu, destroyed with the bar
    HWND owner = nullptr;
    // Index into buttons while the stylus is down, -1 otherwise.
    int pressed = -1;
    COLORREF background = 0;
};

// Menu-bar record words per button.
constexpr size_t kButtonWords = 7;

std::u16string Label(HINSTANCE instance, UINT id)
{
    std::u16string text;
    // The result is ignored, so a missing string does not stop the bar from being made.
    FindResourceString(instance, id, &text);
    return text;
}

// Reads a menu-bar record (RT_RCDATA): menu number, count, then the buttons.
bool ButtonsFromRecord(const SHMENUBARINFO& info, MenuBarData* bar)
{
    std::vector<uint8_t> bytes;
    // The two header words need 4 bytes.
    if (!FindResourceBytes(info.hInstRes, 10, info.nToolBarId, &bytes) || bytes.size() < 4) return false;
    std::vector<WORD> words(bytes.size() / 2);
    // Copied because a byte buffer need not be aligned for WORD; an odd last byte is dropped.
    std::memcpy(words.data(), bytes.data(), words.size() * 2);
    size_t count = words[1];
    // Two buttons need 2 + 2 * 7 = 16 words, 32 bytes. The check comes before any button is read,
    // so a short record adds none.
    if (words.size() < 2 + count * kButtonWords) return false;
    bar->menu = LoadMenuW(info.hInstRes, MAKEINTRESOURCEW(words[0]));
    for (size_t i = 0; i < count; ++i) {
        const WORD* b = &words[2 + i * kButtonWords];
        Button button;
        button.command = b[1];
        button.enabled = (b[2] & TBSTATE_ENABLED) != 0;
        button.label = Label(info.hInstRes, b[4]);
        // The last word is the position of the popup in the loaded menu, 0xFFFF for none. If the
        // menu did not load, the button stays a plain one.
        if ((b[3] & TBSTYLE_DROPDOWN) && b[6] != 0xFFFF && bar->menu) button.popup = GetSubMenu(bar->menu, b[6]);
        bar->buttons.push_back(std::move(button));
    }
    return true;
}

// SHCMBF_HMENU: the top-level items of a menu resource are the buttons.
bool ButtonsFromMenu(const SHMENUBARINFO& info, MenuBarData* bar)
{
    // Stored in bar at once, so the caller can destroy it if this function fails.
    bar->menu = LoadMenuW(info.hInstRes, MAKEINTRESOURCEW(info.nToolBarId));
    std::vector<MenuItem> items;
    if (!bar->menu || !MenuItems(bar->menu, &items)) return false;
    for (const MenuItem& item : items) {
        if (item.flags & MF_SEPARATOR) continue;
        bar->buttons.push_back(Button{item.id, item.text, !(item.flags & (MF_GRAYED | MF_DISABLED)), item.submenu});
    }
    return true;
}

RECT ButtonRect(const RECT& client, size_t index)
{
    // The right half takes the odd pixel: a width of 241 gives 120 and 121.
    LONG half = client.right / 2;
    return index == 0 ? RECT{0, 0, half, client.bottom} : RECT{half, 0, client.right, client.bottom};
}

int ButtonAt(HWND hwnd, const MenuBarData& bar, LPARAM lParam)
{
    RECT client;
    GetClientRect(hwnd, &client);
    // The casts to short keep the sign: under capture a release can lie left of or above the bar,
    // at negative coordinates.
    POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
    // Only two halves exist, so further buttons are neither hit nor painted, though
    // SHCMBM_GETSUBMENU still finds them.
    for (size_t i = 0; i < bar.buttons.size() && i < 2; ++i) {
        RECT r = ButtonRect(client, i);
        if (PtInRect(&r, p)) return int(i);
    }
    return -1;
}

void Paint(HWND hwnd, MenuBarData& bar)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(hwnd, &client);
    FillColor(dc, client, bar.background);
    for (size_t i = 0; i < bar.buttons.size() && i < 2; ++i) {
        const Button& b = bar.buttons[i];
        RECT r = ButtonRect(client, i);
        // The highlight goes over the background and under the label.
        if (int(i) == bar.pressed) FillColor(dc, r, SystemColor(kColorHighlight));
        COLORREF color = b.enabled ? SystemColor(kColorCaptionText) : SystemColor(kColorGrayText);
        DrawLabel(dc, b.label, r, color, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS,
                  ShellFont(9, true));
    }
    EndPaint(hwnd, &ps);
}

void Fire(HWND hwnd, MenuBarData& bar, int index)
{
    // Button and owner are copied because the popup runs a nested message loop, in which the bar
    // and its data may be destroyed. Nothing reads bar after that loop.
    const Button b = bar.buttons[size_t(index)];
    HWND owner = bar.owner;
    if (!b.popup) {
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(b.command, 0), LPARAM(hwnd));
        return;
    }
    RECT r;
    GetWindowRect(hwnd, &r);
    // The popup's bottom edge rests on the bar's top edge, and the right key's popup lines up with
    // the right edge of the screen side it belongs to.
    UINT flags = TPM_BOTTOMALIGN | (index == 1 ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    TrackPopupMenuEx(b.popup, flags, index == 1 ? r.right : r.left, r.top, owner, nullptr);
}

}  // namespace

LRESULT CALLBACK MenuBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* bar = ControlOf<MenuBarData>(hwnd);
    if (!bar) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: Paint(hwnd, *bar); return 0;
    case WM_LBUTTONDOWN: {
        int i = ButtonAt(hwnd, *bar, lParam);
        // A disabled button takes neither highlight nor capture, so its release does nothing.
        if (i < 0 || !bar->buttons[size_t(i)].enabled) return 0;
        bar->pressed = i;
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_LBUTTONUP: {
        int pressed = bar->pressed;
        // Cleared before Fire, or the button would stay highlighted while the popup is open. The
        // capture is let go first as well, since the popup takes it for itself.
        bar->pressed = -1;
        if (GetCapture() == hwnd) ReleaseCapture();
        InvalidateRect(hwnd, nullptr, TRUE);
        // Sliding off the button before lifting the stylus cancels the tap.
        if (pressed >= 0 && ButtonAt(hwnd, *bar, lParam) == pressed) Fire(hwnd, *bar, pressed);
        return 0;
    }
    case SHCMBM_GETMENU: return LRESULT(bar->menu);
    case SHCMBM_GETSUBMENU:
        for (const Button& b : bar->buttons)
            if (b.command == UINT(lParam)) return LRESULT(b.popup);
        return 0;
    case WM_DESTROY: {
        // DestroyMenu takes TheWindows().lock itself, so it runs before the lock is taken here.
        if (bar->menu) DestroyMenu(bar->menu);
        bar->menu = nullptr;
        std::lock_guard lock(TheWindows().lock);
        // The owner may be gone or may already have another bar, so its link is cleared only if it
        // still names this one.
        if (Window* o = FindLocked(bar->owner))
            if (o->menuBar == hwnd) o->menuBar = nullptr;
        return 0;
    }
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::ui

using namespace platform;
using namespace platform::ui;

PLATFORM_API BOOL SHCreateMenuBar(SHMENUBARINFO* info)
{
    // 36 is the record's size on the device; the host's record is larger.
    if (!info || info->cbSize < 36) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Cleared early so that the failures below leave a null handle with the caller.
    info->hwndMB = nullptr;
    if (!IsWindow(info->hwndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto data = std::make_unique<MenuBarData>();
    data->background = (info->dwFlags & SHCMBF_COLORBK) ? info->clrBk : SystemColor(kColorActiveCaption);
    // An empty bar has no buttons and no menu; SHCMBF_EMPTYBAR takes precedence over SHCMBF_HMENU.
    bool ok = (info->dwFlags & SHCMBF_EMPTYBAR)  ? true
              : (info->dwFlags & SHCMBF_HMENU) ? ButtonsFromMenu(*info, data.get())
                                                 : ButtonsFromRecord(*info, data.get());
    if (!ok) {
        // The readers can fail after loading a menu, and no window owns it yet.
        if (data->menu) DestroyMenu(data->menu);
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    RECT screen;
    bool ownerVisible;
    HWND owner;
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(info->hwndParent);
        if (!w) return FALSE;
        // The bar belongs to the top-level window, even when the caller passed one of its
        // children.
        owner = TopLevelOfLocked(w)->handle;
        ownerVisible = VisibleLocked(TopLevelOfLocked(w));
        screen = ScreenRectLocked();
    }
    data->owner = owner;
    bool hidden = (info->dwFlags & SHCMBF_HIDDEN) != 0;
    // Spans the full width at the bottom: a screen bottom of 320 and a height of 26 put its top at
    // 294.
    HWND bar = CreateWindowWithRole(Role::MenuBar, 0, kMenuBarClass, u"", WS_POPUP, 0, screen.bottom - kMenuBarHeight,
                                    screen.right, kMenuBarHeight, owner, nullptr, info->hInstRes, nullptr);
    if (!bar) {
        if (data->menu) DestroyMenu(data->menu);
        return FALSE;
    }
    {
        std::lock_guard lock(TheWindows().lock);
        Window* b = FindLocked(bar);
        Window* o = FindLocked(owner);
        if (!b || !o) return FALSE;
        // From here the window owns the data, and MenuBarProc starts handling the bar's messages
        // itself.
        b->control = std::move(data);
        b->barHidden = hidden;
        o->menuBar = bar;
    }
    // SW_SHOWNA shows the bar without activating it, so the program window stays active. Under a
    // hidden owner the bar stays hidden for now.
    if (!hidden && ownerVisible) ShowWindow(bar, SW_SHOWNA);
    info->hwndMB = bar;
    return TRUE;
}
