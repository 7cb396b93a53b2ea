// The handle table, class look-up, geometry, visibility and invalidation.
#include "ui/window/message_queue.h"
#include "ui/window/text.h"
#include "ui/window/window.h"

#include <platform/kernel.h>

#include <algorithm>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::ui {

// Keeps the one shared window state and answers questions about it: which record a handle means,
// where a window lies, what part of it shows and what must be repainted. Geometry is worked out on
// demand by walking the parent links, so moving a parent needs no update of its children. Raising
// a window leads to invalidation, which computes the visible regions, marks the affected windows
// dirty and wakes their threads' queues. Callers of the Locked functions must hold the window
// lock; CallProc takes it itself.
WindowSystem& TheWindows()
{
    // Never destroyed: windows may be touched by threads that outlive statics.
    static WindowSystem* system = new WindowSystem;
    return *system;
}

DWORD CurrentThread()
{
    // The system call is made once per thread and its result kept.
    thread_local DWORD id = DWORD(syscall(SYS_gettid));
    return id;
}

void Fail(DWORD error) { SetLastError(error); }

// ---- Handle table ------------------------------------------------------------

namespace {

// Local handles end in a zero nibble; window_directory.cpp tags another
// process's windows with 0x2 there, so the two never collide.
uintptr_t Encode(uint32_t slot, uint32_t generation)
{
    // The slot is stored plus one so that a zero field can mean no window. Slot 0 in generation 1
    // gives 0x100010.
    return ((uintptr_t(generation & 0xFFFFFF) << 16) | uintptr_t(slot + 1)) << 4;
}

}  // namespace

Window* FindLocked(HWND hwnd)
{
    uintptr_t v = uintptr_t(hwnd);
    if (v == 0 || (v & 0xF) != 0) return nullptr;
    v >>= 4;
    uint32_t slot = uint32_t(v & 0xFFFF);
    uint32_t generation = uint32_t(v >> 16);
    if (slot == 0) return nullptr;
    WindowSystem& ws = TheWindows();
    if (slot - 1 >= ws.slots.size()) return nullptr;
    WindowSystem::Slot& s = ws.slots[slot - 1];
    // Both sides are cut to the 24 bits that Encode keeps. Once slot 0 has moved on to generation
    // 2, the handle 0x100010 still says 1 and is rejected.
    if (!s.window || (s.generation & 0xFFFFFF) != generation) return nullptr;
    return s.window.get();
}

HWND AddWindowLocked(std::unique_ptr<Window> window)
{
    WindowSystem& ws = TheWindows();
    uint32_t slot;
    if (!ws.freeSlots.empty()) {
        slot = ws.freeSlots.back();
        ws.freeSlots.pop_back();
    } else {
        // The slot number plus one has to fit in 16 bits, so index 0xFFFE is the last usable one.
        if (ws.slots.size() >= 0xFFFF) return nullptr;
        slot = uint32_t(ws.slots.size());
        ws.slots.emplace_back();
    }
    WindowSystem::Slot& s = ws.slots[slot];
    HWND hwnd = HWND(Encode(slot, s.generation));
    window->handle = hwnd;
    s.window = std::move(window);
    return hwnd;
}

void RemoveWindowLocked(Window* w)
{
    WindowSystem& ws = TheWindows();
    // The slot is read from the handle first, because the reset below frees w.
    uint32_t slot = uint32_t(((uintptr_t(w->handle) >> 4) & 0xFFFF) - 1);
    WindowSystem::Slot& s = ws.slots[slot];
    s.window.reset();
    s.generation++;  // the old handle is stale from now on
    ws.freeSlots.push_back(slot);
}

std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name, HINSTANCE instance)
{
    if (!name) return nullptr;
    WindowSystem& ws = TheWindows();
    std::shared_ptr<WindowClass> any;
    for (auto& c : ws.classes) {
        bool match = IS_INTRESOURCE(name) ? c->atom == ATOM(uintptr_t(name)) : EqualNoCase(c->name, name);
        if (!match) continue;
        // The first match of the caller's instance or of a system class wins, in order of
        // registration. A match from another instance is only remembered and used when the loop
        // finds nothing better.
        if (c->instance == instance || c->global) return c;
        if (!any) any = c;
    }
    // A class of another module of this process is found too: the device's
    // loader shares one process space, and callers pass whatever instance.
    return any;
}

// ---- Geometry ----------------------------------------------------------------

int BorderLocked(const Window* w) { return (w->style & WS_BORDER) ? 1 : 0; }

RECT WindowScreenRectLocked(const Window* w)
{
    // A top-level rectangle is already in screen coordinates, which ends the mutual recursion with
    // ClientOriginLocked. With a bordered top-level window at 0, 20 the client origin is 1, 21, so
    // a child at 5, 5 lies at 6, 26.
    if (!w->parent) return w->rect;
    POINT o = ClientOriginLocked(w->parent);
    return RectOffset(w->rect, o.x, o.y);
}

POINT ClientOriginLocked(const Window* w)
{
    RECT r = WindowScreenRectLocked(w);
    int b = BorderLocked(w);
    return POINT{r.left + b, r.top + b};
}

RECT ClientRectLocked(const Window* w)
{
    int b = BorderLocked(w);
    // A window narrower than its two borders gets an empty client area, not a negative one.
    LONG width = std::max<LONG>(0, w->rect.right - w->rect.left - 2 * b);
    LONG height = std::max<LONG>(0, w->rect.bottom - w->rect.top - 2 * b);
    return RECT{0, 0, width, height};
}

RECT ClientScreenRectLocked(const Window* w)
{
    POINT o = ClientOriginLocked(w);
    return RectOffset(ClientRectLocked(w), o.x, o.y);
}

bool VisibleLocked(const Window* w)
{
    // A window shows only if it and each of its ancestors is visible and not being destroyed.
    for (; w; w = w->parent)
        if (!(w->style & WS_VISIBLE) || w->destroying) return false;
    return true;
}

bool EnabledLocked(const Window* w)
{
    for (const Window* x = w; x; x = x->parent) {
        if (x->style & WS_DISABLED) return false;
        // A menu bar takes no input while its window is disabled by a modal dialog.
        if (x->role == Role::MenuBar && x->owner && (x->owner->style & WS_DISABLED)) return false;
    }
    return true;
}

Window* TopLevelOfLocked(Window* w)
{
    while (w && w->parent) w = w->parent;
    return w;
}

namespace {

RECT ScreenBounds()
{
    const auto& s = screen::TheScreen().surface;
    return RECT{0, 0, s.width, s.height};
}

const std::vector<Window*>& SiblingsLocked(const Window* w)
{
    return w->parent ? w->parent->children : TheWindows().topLevel;
}

// Removes from r everything that lies above w: its own children, then at
// every level up the siblings in front of it and the ancestors' bounds.
void ClipAboveLocked(const Window* w, Region& r, bool children)
{
    if (children)
        for (const Window* c : w->children)
            if (VisibleLocked(c)) r.Subtract(WindowScreenRectLocked(c));
    for (const Window* x = w; x; x = x->parent) {
        // Clipping to the parent's client area at each level keeps a child from showing over its
        // parent's border or outside it.
        if (x->parent) r.Intersect(ClientScreenRectLocked(x->parent));
        for (const Window* s : SiblingsLocked(x)) {
            // Lists run from the top down, so only the siblings before x cover it. The desktop is
            // not in the list, so the loop runs to the end and takes away each visible top-level
            // window.
            if (s == x) break;
            if (VisibleLocked(s)) r.Subtract(WindowScreenRectLocked(s));
        }
    }
    r.Intersect(ScreenBounds());
}

void ForEachWindowLocked(Window* w, const auto& fn)
{
    fn(w);
    for (Window* c : w->children) ForEachWindowLocked(c, fn);
}

void ForAllWindowsLocked(const auto& fn)
{
    WindowSystem& ws = TheWindows();
    if (ws.desktop) fn(ws.desktop);
    for (Window* t : ws.topLevel) ForEachWindowLocked(t, fn);
}

}  // namespace

Region VisibleClientLocked(const Window* w)
{
    if (!VisibleLocked(w)) return Region();
    Region r(ClientScreenRectLocked(w));
    ClipAboveLocked(w, r, true);
    return r;
}

Region VisibleFrameLocked(const Window* w)
{
    if (!VisibleLocked(w) || BorderLocked(w) == 0) return Region();
    Region r(WindowScreenRectLocked(w));
    r.Subtract(ClientScreenRectLocked(w));
    // Children are left in place here, as they are confined to the client area that was already
    // removed.
    ClipAboveLocked(w, r, false);
    return r;
}

Window* HitTestLocked(POINT p)
{
    WindowSystem& ws = TheWindows();
    Window* hit = nullptr;
    for (Window* t : ws.topLevel)
        if (VisibleLocked(t) && RectContains(WindowScreenRectLocked(t), p.x, p.y)) {
            hit = t;
            break;
        }
    // A point outside the top-level windows belongs to the desktop, which is null until the shell
    // is set up.
    if (!hit) return ws.desktop;
    for (bool deeper = true; deeper;) {
        deeper = false;
        // A point on the border belongs to the window itself, so its children are not searched.
        if (!RectContains(ClientScreenRectLocked(hit), p.x, p.y)) break;
        for (Window* c : hit->children)
            if (VisibleLocked(c) && RectContains(WindowScreenRectLocked(c), p.x, p.y)) {
                hit = c;
                deeper = true;
                break;
            }
    }
    return hit;
}

// ---- Invalidation --------------------------------------------------------------

void InvalidateWindowLocked(Window* w, const RECT* clientRect, bool erase)
{
    RECT client = ClientRectLocked(w);
    RECT r = clientRect ? RectIntersect(*clientRect, client) : client;
    if (RectEmpty(r)) return;
    w->invalid.Add(r);
    // An earlier request to erase is kept, even if this call does not ask for one.
    w->erase = w->erase || erase;
    if (ThreadQueue* q = FindQueueLocked(w->thread)) WakeLocked(*q);
}

void InvalidateScreenLocked(const RECT& area)
{
    ForAllWindowsLocked([&](Window* w) {
        if (!VisibleLocked(w)) return;
        Region frame = VisibleFrameLocked(w);
        frame.Intersect(area);
        if (!frame.Empty()) w->frameDirty = true;
        Region client = VisibleClientLocked(w);
        client.Intersect(area);
        if (client.Empty() && frame.Empty()) return;
        POINT o = ClientOriginLocked(w);
        // The regions above are in screen coordinates, while invalid is kept in client
        // coordinates.
        client.Offset(-o.x, -o.y);
        w->invalid.Add(client);
        w->erase = true;
        if (ThreadQueue* q = FindQueueLocked(w->thread)) WakeLocked(*q);
    });
}

// ---- Z-order -----------------------------------------------------------------------

namespace {

void MoveToFrontLocked(std::vector<Window*>& list, Window* w)
{
    auto it = std::find(list.begin(), list.end(), w);
    // Taken out before the insert position is sought, because erasing would make that iterator
    // invalid. A window that was not in the list is simply inserted.
    if (it != list.end()) list.erase(it);
    auto pos = list.begin();
    // Topmost windows go to the very front; others stop behind the leading topmost ones.
    if (!(w->exStyle & WS_EX_TOPMOST))
        while (pos != list.end() && ((*pos)->exStyle & WS_EX_TOPMOST)) ++pos;
    list.insert(pos, w);
}

}  // namespace

void RaiseLocked(Window* w)
{
    WindowSystem& ws = TheWindows();
    if (w->parent) {
        MoveToFrontLocked(w->parent->children, w);
    } else {
        MoveToFrontLocked(ws.topLevel, w);
        // Owned windows stay above their owner, in their present order.
        std::vector<Window*> owned;
        // Collected first, because the recursive calls reorder topLevel and would upset a loop
        // over it.
        for (Window* t : ws.topLevel)
            if (t->owner == w) owned.push_back(t);
        // Going backwards keeps the order: with A above B, raising B and then A leaves A, B,
        // owner.
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) RaiseLocked(*it);
    }
    InvalidateScreenLocked(WindowScreenRectLocked(w));
}

LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc;
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return 0;
        // Only the procedure pointer leaves the locked block; the lock is released before the call
        // so that the procedure can use window functions that take it.
        proc = w->proc;
    }
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

}  // namespace platform::ui
