// Showing, enabling, activation (the foreground window), focus and capture.
#include "ui/window/builtin.h"
#include "ui/window/message_queue.h"
#include "ui/window/text.h"
#include "ui/window/window_directory.h"

#include <platform/kernel.h>

using namespace platform;
using namespace platform::ui;

namespace {

// Follows the owner links upwards, so popups of popups count, but a window does not own itself.
// The caller holds the window lock, as for the other Locked helpers.
bool OwnedByLocked(const Window* w, const Window* owner)
{
    for (const Window* o = w->owner; o; o = o->owner)
        if (o == owner) return true;
    return false;
}

// Takes a handle because focus and capture are stored as handles; one that is no longer found
// gives false. The ancestor contains itself, while owned popups are not reached through parent
// links.
bool ContainsLocked(const Window* ancestor, HWND hwnd)
{
    for (const Window* w = FindLocked(hwnd); w; w = w->parent)
        if (w == ancestor) return true;
    return false;
}

// The popup the shell brings forward with its owner: the frontmost visible
// application window that the owner owns, directly or through another popup.
Window* LastPopupLocked(Window* top)
{
    for (Window* t : TheWindows().topLevel)
        if (t->role == Role::App && VisibleLocked(t) && OwnedByLocked(t, top)) return t;
    // With no such popup the window stands for itself, so the caller can use the result without a
    // null check.
    return top;
}

// Minimizing counts as hiding: ShowWindow clears WS_VISIBLE for these commands and keeps no
// separate minimized state.
bool Hides(int command)
{
    return command == SW_HIDE || command == SW_MINIMIZE || command == SW_SHOWMINIMIZED ||
           command == SW_SHOWMINNOACTIVE || command == 11;
}

bool Activates(int command)
{
    return command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE;
}

}  // namespace

namespace platform::ui {

// Makes the top-level window of hwnd the foreground. State changes under the lock and the messages
// go out after its release, so a handler that calls back in sees the new foreground and can take
// the lock.
void Activate(HWND hwnd)
{
    WindowSystem& ws = TheWindows();
    HWND old, top;
    {
        std::lock_guard lock(ws.lock);
        Window* w = FindLocked(hwnd);
        if (!w) return;
        Window* t = TopLevelOfLocked(w);
        // Bars and windows being destroyed are turned down silently, leaving the foreground as it
        // was.
        if (t->role != Role::App || t->destroying) return;
        top = t->handle;
        old = ws.foreground;
        RaiseLocked(t);
        ws.foreground = top;
        if (t->owner) t->owner->lastActivePopup = top;
        TopBarChangedLocked();
    }
    // Activating the current foreground window still raises it and updates the top bar; only the
    // messages are skipped.
    if (old == top) return;
    if (old && IsWindow(old)) SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), LPARAM(top));
    SendMessageW(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), LPARAM(old));
}

// Hands the foreground to the first suitable window in the top-level list. The leaving window may
// already be unknown; then nothing is excluded on its account.
void ActivateNext(HWND leaving)
{
    WindowSystem& ws = TheWindows();
    HWND next = nullptr;
    {
        std::lock_guard lock(ws.lock);
        Window* l = FindLocked(leaving);
        for (Window* t : ws.topLevel) {
            if (t == l || t->role != Role::App || t->destroying || !VisibleLocked(t)) continue;
            if (t->style & WS_DISABLED) continue;
            // Popups of the leaving window are passed over at any depth, so the foreground does
            // not go to a window that depends on it.
            if (l && OwnedByLocked(t, l)) continue;
            next = t->handle;
            break;
        }
        if (!next) {
            ws.foreground = nullptr;
            TopBarChangedLocked();
        }
    }
    // Called after the lock is released, since Activate takes it and sends messages. It looks the
    // handle up again, so a window that vanished in between is just not activated.
    if (next) Activate(next);
}

}  // namespace platform::ui

// Returns the earlier visibility, not success: FALSE means either that the window was hidden or
// that the handle is stale, and only the latter sets the last error here.
PLATFORM_API BOOL ShowWindow(HWND hwnd, int command)
{
    WindowSystem& ws = TheWindows();
    bool wasVisible, show = !Hides(command), topApp, wasForeground;
    {
        std::lock_guard lock(ws.lock);
        Window* w = FindLocked(hwnd);
        if (!w) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasVisible = (w->style & WS_VISIBLE) != 0;
        topApp = !w->parent && w->role == Role::App;
        wasForeground = ws.foreground == hwnd;
        if (show && command == SW_MAXIMIZE && !w->parent) w->rect = WorkAreaLocked();
        // Repainting and WM_SHOWWINDOW depend on a real change, but showing a window that is
        // already visible can still activate it below.
        if (show != wasVisible) {
            RECT area = WindowScreenRectLocked(w);
            if (show) w->style |= WS_VISIBLE;
            else w->style &= ~DWORD(WS_VISIBLE);
            // A window's menu bar is shown and hidden with it.
            for (Window* t : ws.topLevel)
                if (t->role == Role::MenuBar && t->owner == w && !(show && t->barHidden)) {
                    // Hiding takes the bar along in any case, while showing leaves a bar with
                    // barHidden set as it is.
                    if (show) t->style |= WS_VISIBLE;
                    else t->style &= ~DWORD(WS_VISIBLE);
                    InvalidateScreenLocked(WindowScreenRectLocked(t));
                }
            InvalidateScreenLocked(area);
            if (show) {
                InvalidateWindowLocked(w, nullptr, true);
                w->frameDirty = true;
            } else {
                // The focus may sit on the window or on a descendant; neither can keep it once
                // hidden.
                if (ws.focus && ContainsLocked(w, ws.focus)) ws.focus = nullptr;
            }
        }
    }
    if (show != wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, show, 0);
    if (show && topApp && Activates(command)) Activate(hwnd);
    // Uses the foreground noted before WM_SHOWWINDOW went out, so a handler that changes it does
    // not affect this decision.
    if (!show && wasForeground) ActivateNext(hwnd);
    return wasVisible ? TRUE : FALSE;
}

PLATFORM_API BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    WindowSystem& ws = TheWindows();
    bool wasDisabled;
    {
        std::lock_guard lock(ws.lock);
        Window* w = FindLocked(hwnd);
        if (!w) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Compares the old state with the wanted one: enabling (TRUE) a window that is not
        // disabled gives false == false, so nothing changes and no WM_ENABLE is sent.
        if (wasDisabled == !enable) return wasDisabled;
        if (enable) w->style &= ~DWORD(WS_DISABLED);
        else {
            w->style |= WS_DISABLED;
            // Neither keys nor a captured stylus may keep going to a disabled window or its
            // descendants.
            if (ws.focus && ContainsLocked(w, ws.focus)) ws.focus = nullptr;
            if (ws.capture && ContainsLocked(w, ws.capture)) ws.capture = nullptr;
        }
        InvalidateWindowLocked(w, nullptr, true);
    }
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

// Tests only the window's own style bit, so a disabled parent does not show in the result.
PLATFORM_API BOOL IsWindowEnabled(HWND hwnd)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

PLATFORM_API BOOL SetForegroundWindow(HWND hwnd)
{
    // The shell's convention: the low bit asks for the window's last popup too.
    bool withPopup = (uintptr_t(hwnd) & 1) != 0;
    // The bit must go before any lookup, as it is a request and not part of the handle: a value
    // ending in hex 71 names the window ending in 70.
    hwnd = HWND(uintptr_t(hwnd) & ~uintptr_t(1));
    if (IsRemoteHandle(hwnd)) return BringRemoteToFront(hwnd, withPopup) ? TRUE : FALSE;
    HWND target;
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(hwnd);
        if (!w) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        Window* top = TopLevelOfLocked(w);
        target = (withPopup ? LastPopupLocked(top) : top)->handle;
    }
    Activate(target);
    return TRUE;
}

PLATFORM_API HWND GetForegroundWindow()
{
    std::lock_guard lock(TheWindows().lock);
    return TheWindows().foreground;
}

// There is no separate active window; this is the foreground window under another name.
PLATFORM_API HWND GetActiveWindow()
{
    std::lock_guard lock(TheWindows().lock);
    return TheWindows().foreground;
}

PLATFORM_API HWND SetActiveWindow(HWND hwnd)
{
    HWND old = GetActiveWindow();
    if (!IsWindow(hwnd)) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    Activate(hwnd);
    return old;
}

PLATFORM_API BOOL BringWindowToTop(HWND hwnd)
{
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(hwnd);
        if (!w) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Child windows and bars only move up in the stacking order; application top-level windows
        // go through Activate, which raises them as well.
        if (w->parent || w->role != Role::App) {
            RaiseLocked(w);
            return TRUE;
        }
    }
    Activate(hwnd);
    return TRUE;
}

// Works in two locked steps, since activation in between runs window procedures. A null hwnd skips
// the first step and just clears the focus.
PLATFORM_API HWND SetFocus(HWND hwnd)
{
    WindowSystem& ws = TheWindows();
    HWND old;
    if (hwnd) {
        HWND top;
        bool activate;
        {
            std::lock_guard lock(ws.lock);
            Window* w = FindLocked(hwnd);
            if (!w) {
                Fail(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            if (!EnabledLocked(w)) return nullptr;
            Window* t = TopLevelOfLocked(w);
            top = t->handle;
            activate = t->role == Role::App && ws.foreground != top;
        }
        // Activation comes before the focus moves, so WM_ACTIVATE precedes WM_KILLFOCUS and
        // WM_SETFOCUS.
        if (activate) Activate(top);
    }
    {
        std::lock_guard lock(ws.lock);
        // Handlers of the activation messages may have destroyed the window, or set the focus to
        // it already; the latter ends below without repeating the messages.
        if (hwnd && !FindLocked(hwnd)) return nullptr;
        old = ws.focus;
        if (old == hwnd) return old;
        ws.focus = hwnd;
    }
    if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, WPARAM(hwnd), 0);
    if (hwnd) SendMessageW(hwnd, WM_SETFOCUS, WPARAM(old), 0);
    return old;
}

PLATFORM_API HWND GetFocus()
{
    std::lock_guard lock(TheWindows().lock);
    return TheWindows().focus;
}

PLATFORM_API HWND SetCapture(HWND hwnd)
{
    HWND old;
    {
        std::lock_guard lock(TheWindows().lock);
        if (!FindLocked(hwnd)) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        old = TheWindows().capture;
        TheWindows().capture = hwnd;
    }
    // The previous holder is told only when it really loses the capture; setting it again on the
    // same window sends nothing.
    if (old && old != hwnd && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
    return old;
}

PLATFORM_API BOOL ReleaseCapture()
{
    HWND old;
    {
        std::lock_guard lock(TheWindows().lock);
        old = TheWindows().capture;
        TheWindows().capture = nullptr;
    }
    if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

PLATFORM_API HWND GetCapture()
{
    std::lock_guard lock(TheWindows().lock);
    return TheWindows().capture;
}

// Searches this process first and then the remote windows. A null class or title matches anything,
// and the first match in the top-level list wins.
PLATFORM_API HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    {
        std::lock_guard lock(TheWindows().lock);
        for (Window* t : TheWindows().topLevel) {
            if (t->role != Role::App || t->destroying) continue;
            if (className) {
                bool match = IS_INTRESOURCE(className) ? t->cls->atom == ATOM(uintptr_t(className))
                                                       : EqualNoCase(t->cls->name, className);
                if (!match) continue;
            }
            if (windowName && !EqualNoCase(t->text, windowName)) continue;
            return t->handle;
        }
    }
    if (className && IS_INTRESOURCE(className)) return nullptr;  // atoms are local to a process
    // The lock is already released, so it is not held during the search outside this process.
    HWND remote = FindRemoteWindow(className, windowName);
    if (!remote) Fail(ERROR_FILE_NOT_FOUND);
    return remote;
}
