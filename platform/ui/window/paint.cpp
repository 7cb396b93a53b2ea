// WM_PAINT, BeginPaint/EndPaint, GetDC/ReleaseDC, invalidation.
#include "ui/window/paint.h"

#include "ui/gdi/screen_dc.h"
#include "ui/window/message_queue.h"

#include <platform/gdi.h>
#include <platform/kernel.h>

#include <map>

namespace platform::ui {

namespace {

// DCs handed out by BeginPaint and GetDC, to be destroyed by EndPaint and
// ReleaseDC. Guarded by TheWindows().lock.
std::map<HDC, HWND>& OpenDCs()
{
    // Allocated once and never deleted, so the map is still usable while static objects are
    // destroyed at exit.
    static auto* dcs = new std::map<HDC, HWND>;
    return *dcs;
}

std::vector<RECT> ToList(const Region& r) { return r.Rects(); }

// A hidden window keeps its invalid area and dirty flag but is passed over here, so its painting
// waits until it is visible.
bool NeedsPaintLocked(const Window* w)
{
    return VisibleLocked(w) && (!w->invalid.Empty() || w->frameDirty);
}

Window* FindPaintIn(Window* w, DWORD thread, HWND filter, bool inFilter)
{
    // Once the filter window is reached the flag stays set for its whole subtree, so a filter
    // admits that window and its descendants. The walk goes on through windows that do not match,
    // because a matching child may sit below them.
    inFilter = inFilter || w->handle == filter;
    if (w->thread == thread && inFilter && NeedsPaintLocked(w)) return w;
    for (Window* c : w->children)
        if (Window* p = FindPaintIn(c, thread, filter, inFilter)) return p;
    return nullptr;
}

void PaintFrameLocked(Window* w)
{
    // Cleared before the early return: a wholly covered frame has nothing to draw, and left dirty
    // it would make NeedsPaintLocked ask for WM_PAINT again and again.
    w->frameDirty = false;
    Region frame = VisibleFrameLocked(w);
    if (frame.Empty()) return;
    RECT r = WindowScreenRectLocked(w);
    HDC dc = gdi::CreateScreenDC(POINT{0, 0}, ToList(frame));
    HBRUSH brush = CreateSolidBrush(SystemColor(kColorWindowFrame));
    // The fill spans the whole window rectangle; the DC's clip, the visible frame, keeps it off
    // the client area.
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    gdi::DestroyScreenDC(dc);
    ScreenChangedLocked();
}

}  // namespace

bool NextPaintLocked(DWORD thread, HWND filter, MSG* msg)
{
    WindowSystem& ws = TheWindows();
    Window* found = nullptr;
    // A null filter starts the search with inFilter set, so it excludes no window. Finding a
    // window changes nothing in it: WM_PAINT comes up again until the area is validated and the
    // frame painted.
    if (ws.desktop) found = FindPaintIn(ws.desktop, thread, filter, !filter);
    for (size_t i = 0; !found && i < ws.topLevel.size(); ++i)
        found = FindPaintIn(ws.topLevel[i], thread, filter, !filter);
    if (!found) return false;
    *msg = MSG{found->handle, WM_PAINT, 0, 0, 0, POINT{0, 0}};
    return true;
}

void ScreenChangedLocked()
{
    WindowSystem& ws = TheWindows();
    ws.screenDirty = true;
    // The screen thread needs no wake for its own changes, as it is running and presents once its
    // messages run out.
    if (ws.screenThread && ws.screenThread != CurrentThread())
        if (ThreadQueue* q = FindQueueLocked(ws.screenThread)) WakeLocked(*q);
}

COLORREF SystemColor(int index)
{
    switch (index) {
    case kColorBackground: return RGB(32, 48, 80);
    case kColorActiveCaption: return RGB(8, 36, 107);
    case kColorCaptionText: return RGB(255, 255, 255);
    case kColorWindow: return RGB(255, 255, 255);
    case kColorWindowFrame: return RGB(0, 0, 0);
    case kColorWindowText: return RGB(0, 0, 0);
    case kColorHighlight: return RGB(0, 102, 204);
    case kColorHighlightText: return RGB(255, 255, 255);
    case kColorBtnFace: return RGB(212, 208, 200);
    case kColorBtnShadow: return RGB(128, 128, 128);
    case kColorGrayText: return RGB(128, 128, 128);
    case kColorBtnText: return RGB(0, 0, 0);
    default: return RGB(192, 192, 192);
    }
}

HBRUSH ClassBrush(HBRUSH background)
{
    uintptr_t v = uintptr_t(background);
    // Values 1 to 32 are colour indices plus one: kColorWindow (5) arrives as 6 and is cached in
    // brushes[6]. Null and larger values pass through unchanged. The cached brushes are shared, so
    // callers must not delete them.
    if (v == 0 || v > 32) return background;
    // COLOR_* + 1: one solid brush per index, kept for the process.
    static std::mutex lock;
    static HBRUSH brushes[33] = {};
    std::lock_guard guard(lock);
    if (!brushes[v]) brushes[v] = CreateSolidBrush(SystemColor(int(v - 1)));
    return brushes[v];
}

}  // namespace platform::ui

using namespace platform;
using namespace platform::ui;

PLATFORM_API HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint)
{
    if (!paint) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HDC dc;
    bool erase;
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(hwnd);
        if (!w) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (w->frameDirty) PaintFrameLocked(w);
        RECT client = ClientRectLocked(w);
        Region area = w->invalid;
        area.Intersect(client);
        // Taken in client coordinates, before the area moves to the screen. With the client origin
        // at (100, 200), an area {10, 10, 50, 40} is reported as it stands, while the DC is
        // clipped to the visible part of {110, 210, 150, 240}.
        RECT bounds = area.Bounds();
        POINT o = ClientOriginLocked(w);
        area.Offset(o.x, o.y);
        area.Intersect(VisibleClientLocked(w));
        erase = w->erase;
        // Validated before any drawing, so an InvalidateRect made while the handler paints is kept
        // and brings another WM_PAINT. The erase flag is reset as well, which is why it was read
        // first.
        w->invalid.Clear();
        w->erase = false;
        dc = gdi::CreateScreenDC(o, ToList(area));
        if (!dc) return nullptr;
        OpenDCs()[dc] = hwnd;
        ScreenChangedLocked();
        *paint = PAINTSTRUCT{};
        paint->hdc = dc;
        paint->rcPaint = bounds;
    }
    paint->fErase = TRUE;
    // Sent after the lock's scope has ended, since the window procedure may call functions that
    // take the lock, such as InvalidateRect.
    if (erase && SendMessageW(hwnd, WM_ERASEBKGND, WPARAM(dc), 0)) paint->fErase = FALSE;
    return dc;
}

PLATFORM_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    if (!paint) return FALSE;
    std::lock_guard lock(TheWindows().lock);
    auto it = OpenDCs().find(paint->hdc);
    // A DC that is not on record is refused, so ending the same paint twice does not destroy its
    // DC twice.
    if (it == OpenDCs().end()) return FALSE;
    gdi::DestroyScreenDC(it->first);
    OpenDCs().erase(it);
    ScreenChangedLocked();
    return TRUE;
}

PLATFORM_API HDC GetDC(HWND hwnd)
{
    std::lock_guard lock(TheWindows().lock);
    HDC dc;
    if (!hwnd) {
        const auto& s = screen::TheScreen().surface;
        dc = gdi::CreateScreenDC(POINT{0, 0}, {RECT{0, 0, s.width, s.height}});
    } else {
        Window* w = FindLocked(hwnd);
        if (!w) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        dc = gdi::CreateScreenDC(ClientOriginLocked(w), ToList(VisibleClientLocked(w)));
    }
    if (dc) OpenDCs()[dc] = hwnd;
    return dc;
}

PLATFORM_API int ReleaseDC(HWND hwnd, HDC dc)
{
    std::lock_guard lock(TheWindows().lock);
    auto it = OpenDCs().find(dc);
    if (it == OpenDCs().end()) return 0;
    gdi::DestroyScreenDC(dc);
    OpenDCs().erase(it);
    // Marked on release because the drawing took place since GetDC, which itself marks nothing.
    ScreenChangedLocked();
    return 1;
}

PLATFORM_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    std::lock_guard lock(TheWindows().lock);
    if (!hwnd) {
        const auto& s = screen::TheScreen().surface;
        InvalidateScreenLocked(RECT{0, 0, s.width, s.height});
        return TRUE;
    }
    Window* w = FindLocked(hwnd);
    if (!w) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    InvalidateWindowLocked(w, rect, erase != FALSE);
    return TRUE;
}

PLATFORM_API BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    if (!w) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only the invalid area changes. A dirty frame stays dirty, so even a fully validated window
    // can still get WM_PAINT.
    if (rect) w->invalid.Subtract(*rect);
    else w->invalid.Clear();
    return TRUE;
}

PLATFORM_API BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    if (!w) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Region area = w->invalid;
    area.Intersect(ClientRectLocked(w));
    if (rect) *rect = area.Bounds();
    return area.Empty() ? FALSE : TRUE;
}

PLATFORM_API BOOL UpdateWindow(HWND hwnd)
{
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(hwnd);
        if (!w) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // With nothing to paint this succeeds without calling the window procedure; otherwise
        // WM_PAINT is sent directly instead of waiting its turn in the queue.
        if (!NeedsPaintLocked(w)) return TRUE;
    }
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

PLATFORM_API DWORD GetSysColor(int index) { return SystemColor(index); }

PLATFORM_API HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || index > 30) return nullptr;
    return ClassBrush(HBRUSH(uintptr_t(index + 1)));
}
