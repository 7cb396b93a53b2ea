// Window rectangles, coordinates, the window tree and moving windows.
#include "ui/window/builtin.h"
#include "ui/window/message_queue.h"

#include <platform/kernel.h>

#include <algorithm>

using namespace platform;
using namespace platform::ui;

namespace {

// Looks a handle up for the published functions and reports an unknown one, so that callers only
// return their own failure value. The window lock must be held, and the pointer must not be kept
// past its release.
Window* Lookup(HWND hwnd)
{
    Window* w = FindLocked(hwnd);
    if (!w) Fail(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Moves and sizes a window; repaints what it uncovered and where it went.
// Returns whether the client size changed.
bool SetRectLocked(Window* w, const RECT& r, bool* moved)
{
    // The old rectangles have to be taken before w->rect is overwritten, because the helpers work
    // from the window's current state.
    RECT oldScreen = WindowScreenRectLocked(w);
    RECT oldClient = ClientRectLocked(w);
    bool visible = VisibleLocked(w);
    w->rect = r;
    RECT newScreen = WindowScreenRectLocked(w);
    RECT newClient = ClientRectLocked(w);
    *moved = oldScreen.left != newScreen.left || oldScreen.top != newScreen.top;
    // Only right and bottom are compared: they are the two values NotifyMoved later sends as the
    // client size.
    bool sized = oldClient.right != newClient.right || oldClient.bottom != newClient.bottom;
    // A hidden window, or a call that changes nothing, takes the new rectangle without causing any
    // repaint.
    if (visible && (*moved || sized)) {
        InvalidateScreenLocked(oldScreen);
        InvalidateScreenLocked(newScreen);
        InvalidateWindowLocked(w, nullptr, true);
        w->frameDirty = true;
    }
    return sized;
}

// Tells the window what SetRectLocked changed. Must be called without the lock, since SendMessageW
// takes it. It works from the handle because the window may be gone once the setter has let go of
// the lock.
void NotifyMoved(HWND hwnd, bool moved, bool sized)
{
    RECT client{}, rect{};
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return;
        // Copied under the lock, so both messages report these values even if the WM_MOVE handler
        // moves the window again.
        client = ClientRectLocked(w);
        rect = w->rect;
    }
    if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
    if (sized) SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

}  // namespace

namespace {

// The shape of the geometry queries: check the out argument, look the window
// up under the window lock and let `apply` read or move the value.
template <class Value, class Apply> BOOL WithWindowLocked(HWND hwnd, Value* value, Apply apply)
{
    // Tested before the handle, so a null pointer together with a bad handle reports
    // ERROR_INVALID_PARAMETER.
    if (!value) {
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(TheWindows().lock);
    Window* w = Lookup(hwnd);
    if (!w) return FALSE;
    // Runs with the lock held, so `apply` may use the Locked helpers but must not send messages.
    // On failure the caller's value is left untouched.
    apply(w, *value);
    return TRUE;
}

}  // namespace

// Gives the computed screen rectangle, not the stored w->rect.
PLATFORM_API BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    return WithWindowLocked(hwnd, rect, [](Window* w, RECT& r) { r = WindowScreenRectLocked(w); });
}

PLATFORM_API BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    return WithWindowLocked(hwnd, rect, [](Window* w, RECT& r) { r = ClientRectLocked(w); });
}

// Adds the client origin: with the origin at (10, 36), client point (5, 5) becomes (15, 41).
PLATFORM_API BOOL ClientToScreen(HWND hwnd, LPPOINT point)
{
    return WithWindowLocked(hwnd, point, [](Window* w, POINT& p) {
        POINT o = ClientOriginLocked(w);
        p.x += o.x;
        p.y += o.y;
    });
}

// The inverse of ClientToScreen: with the origin at (10, 36), screen point (15, 41) becomes (5,
// 5).
PLATFORM_API BOOL ScreenToClient(HWND hwnd, LPPOINT point)
{
    return WithWindowLocked(hwnd, point, [](Window* w, POINT& p) {
        POINT o = ClientOriginLocked(w);
        p.x -= o.x;
        p.y -= o.y;
    });
}

// Shifts points from one client area to another; a null window stands for the screen with origin
// (0, 0). With origins (100, 50) and (30, 20) the shift is (70, 30), so (1, 2) becomes (71, 32).
// The shift is returned with x in the low word, and 0 can mean either failure or equal origins.
PLATFORM_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    std::lock_guard lock(TheWindows().lock);
    POINT a{0, 0}, b{0, 0};
    if (from) {
        Window* w = Lookup(from);
        if (!w) return 0;
        a = ClientOriginLocked(w);
    }
    if (to) {
        Window* w = Lookup(to);
        if (!w) return 0;
        b = ClientOriginLocked(w);
    }
    // Reached only when both handles were found, so a bad handle leaves the points unchanged.
    int dx = a.x - b.x, dy = a.y - b.y;
    if (points)
        for (UINT i = 0; i < count; ++i) {
            points[i].x += dx;
            points[i].y += dy;
        }
    return MAKELONG(dx, dy);
}

PLATFORM_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    bool moved = false, sized = false;
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = Lookup(hwnd);
        if (!w) return FALSE;
        // Negative sizes become zero, so right never falls below left: x = 10 with width = -5
        // gives left = right = 10.
        sized = SetRectLocked(w, RECT{x, y, x + std::max(0, width), y + std::max(0, height)}, &moved);
    }
    NotifyMoved(hwnd, moved, sized);
    return TRUE;
}

// Changes the rectangle and z-order in one locked step, then sends messages, activates and shows
// with the lock released, as those steps can run window procedures.
PLATFORM_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    bool moved = false, sized = false, leftFront = false;
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = Lookup(hwnd);
        if (!w) return FALSE;
        // A program window sent behind the others stops being the one in front.
        leftFront = !(flags & SWP_NOZORDER) && insertAfter == HWND_BOTTOM && TheWindows().foreground == w->handle;
        RECT r = w->rect;
        // Move and size apply in turn. From (10, 10, 110, 60), x = 20, y = 30 gives (20, 30, 120,
        // 80), then cx = 50, cy = 40 gives (20, 30, 70, 70).
        if (!(flags & SWP_NOMOVE)) r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
        if (!(flags & SWP_NOSIZE)) r = RECT{r.left, r.top, r.left + std::max(0, cx), r.top + std::max(0, cy)};
        sized = SetRectLocked(w, r, &moved);
        if (!(flags & SWP_NOZORDER)) {
            if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
            if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~DWORD(WS_EX_TOPMOST);
            if (insertAfter == HWND_BOTTOM) {
                // The front of a sibling list is the top of the z-order, so moving the window to
                // the end puts it at the bottom.
                auto& list = w->parent ? w->parent->children : TheWindows().topLevel;
                std::erase(list, w);
                list.push_back(w);
                // The rectangle may be unchanged here, so SetRectLocked need not have repainted
                // the area that other windows now cover.
                InvalidateScreenLocked(WindowScreenRectLocked(w));
            } else {
                RaiseLocked(w);
            }
        }
    }
    NotifyMoved(hwnd, moved, sized);
    if (leftFront) ActivateNext(hwnd);
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

// The parent wins over the owner. A valid window with neither gives null without an error being
// reported.
PLATFORM_API HWND GetParent(HWND hwnd)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = Lookup(hwnd);
    if (!w) return nullptr;
    if (w->parent) return w->parent->handle;
    return w->owner ? w->owner->handle : nullptr;
}

// Moves a window between sibling lists and returns the handle of its previous parent, or the
// desktop's for a top-level window. A null or desktop newParent makes it top-level.
PLATFORM_API HWND SetParent(HWND child, HWND newParent)
{
    WindowSystem& ws = TheWindows();
    std::lock_guard lock(ws.lock);
    Window* w = Lookup(child);
    if (!w) return nullptr;
    Window* p = nullptr;
    if (newParent && !(ws.desktop && newParent == ws.desktop->handle)) {
        p = Lookup(newParent);
        if (!p) return nullptr;
        // The walk starts at the new parent itself, so passing the window as its own parent is
        // refused too.
        for (Window* a = p; a; a = a->parent)
            if (a == w) {  // a window cannot become its own descendant
                Fail(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
    }
    HWND old = w->parent ? w->parent->handle : ws.desktop->handle;
    // Visibility and position are read before relinking, while they still reflect the old parent.
    bool visible = VisibleLocked(w);
    RECT before = WindowScreenRectLocked(w);
    // The list must be picked before w->parent changes, or the window would be erased from the
    // wrong one.
    auto& from = w->parent ? w->parent->children : ws.topLevel;
    std::erase(from, w);
    w->parent = p;
    if (p) {
        w->owner = nullptr;
        p->children.insert(p->children.begin(), w);
        // The foreground is kept a top-level window, so it passes to the new top-level ancestor.
        if (ws.foreground == child) ws.foreground = TopLevelOfLocked(p)->handle;
    } else {
        ws.topLevel.insert(ws.topLevel.begin(), w);
        RaiseLocked(w);
    }
    if (visible) InvalidateScreenLocked(before);
    // Asked again because a hidden new parent can hide the window, and a visible one can reveal
    // it.
    if (VisibleLocked(w)) {
        InvalidateScreenLocked(WindowScreenRectLocked(w));
        InvalidateWindowLocked(w, nullptr, true);
        w->frameDirty = true;
    }
    return old;
}

PLATFORM_API HWND GetDesktopWindow()
{
    // Must come before the lock below, because EnsureShell takes the same lock itself.
    EnsureShell();
    std::lock_guard lock(TheWindows().lock);
    return TheWindows().desktop->handle;
}

PLATFORM_API HWND GetWindow(HWND hwnd, UINT command)
{
    WindowSystem& ws = TheWindows();
    std::lock_guard lock(ws.lock);
    Window* w = Lookup(hwnd);
    if (!w) return nullptr;
    // Owner and first child are answered without the sibling list that the other commands search.
    if (command == GW_OWNER) return w->owner ? w->owner->handle : nullptr;
    if (command == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
    const auto& list = w->parent ? w->parent->children : ws.topLevel;
    auto it = std::find(list.begin(), list.end(), w);
    if (it == list.end()) return nullptr;
    switch (command) {
    case GW_HWNDFIRST: return list.front()->handle;
    case GW_HWNDLAST: return list.back()->handle;
    // For siblings A, B, C from top to bottom, the next of A is B, and the previous of A is null,
    // as is the next of C.
    case GW_HWNDNEXT: return it + 1 == list.end() ? nullptr : (*(it + 1))->handle;
    case GW_HWNDPREV: return it == list.begin() ? nullptr : (*(it - 1))->handle;
    default: Fail(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

// Follows parents only, not owners, and starts above the window, so a window is not its own child.
// Unknown handles give FALSE without an error.
PLATFORM_API BOOL IsChild(HWND parent, HWND hwnd)
{
    std::lock_guard lock(TheWindows().lock);
    Window* p = FindLocked(parent);
    Window* w = FindLocked(hwnd);
    if (!p || !w) return FALSE;
    for (Window* a = w->parent; a; a = a->parent)
        if (a == p) return TRUE;
    return FALSE;
}

PLATFORM_API HWND WindowFromPoint(POINT point)
{
    EnsureShell();
    std::lock_guard lock(TheWindows().lock);
    Window* w = HitTestLocked(point);
    return w ? w->handle : nullptr;
}

// An unknown handle simply counts as not visible; no error is reported.
PLATFORM_API BOOL IsWindowVisible(HWND hwnd)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    return w && VisibleLocked(w) ? TRUE : FALSE;
}
