// The presenter's input as window messages.
#include "ui/window/input.h"

#include "ui/window/builtin.h"

#include <cstdlib>

namespace platform::ui {

// One state shared by all threads. It has no lock of its own, so the window lock must be held
// while using it.
InputState& TheInputLocked()
{
    static InputState state;
    return state;
}

// The start is fixed by the first call. The count wraps to 0 after 2^32 ms, about 49.7 days, so
// compare times by unsigned subtraction.
DWORD TickCount()
{
    static const Clock::time_point start = Clock::now();
    return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

namespace {

// Queues input for the window's thread and does not wait for it. Key messages carry the last
// stylus point too.
void SendToLocked(Window* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    InputState& in = TheInputLocked();
    in.lastTime = TickCount();
    PostInputLocked(w->thread, MSG{w->handle, message, wParam, lParam, in.lastTime, in.lastPoint});
}

// Coordinates can be negative while a window has the capture: point (5, 40) with origin (10, 36)
// gives x = -5, packed as 0xFFFB. Readers must sign-extend each half.
LPARAM ClientPoint(Window* w, POINT p)
{
    POINT o = ClientOriginLocked(w);
    return MAKELPARAM(p.x - o.x, p.y - o.y);
}

// A stale capture handle falls through to the hit test, which may find no window.
Window* StylusTargetLocked(POINT p)
{
    WindowSystem& ws = TheWindows();
    if (ws.capture)
        if (Window* c = FindLocked(ws.capture)) return c;
    return HitTestLocked(p);
}

// Both axes must stay within the distance: after a press at (100, 100), one at (104, 97) 300 ms
// later counts, one at (105, 100) does not.
bool IsDoubleTapLocked(Window* w, POINT p, Clock::time_point now)
{
    InputState& in = TheInputLocked();
    if (!(w->cls->style & CS_DBLCLKS) || in.lastDownWindow != w->handle) return false;
    if (now - in.lastDownTime > std::chrono::milliseconds(kDoubleTapMs)) return false;
    return std::abs(p.x - in.lastDownPoint.x) <= kDoubleTapDistance &&
           std::abs(p.y - in.lastDownPoint.y) <= kDoubleTapDistance;
}

void PressLocked(POINT p, bool rightClick)
{
    WindowSystem& ws = TheWindows();
    InputState& in = TheInputLocked();
    in.stylusDown = true;
    Window* w = StylusTargetLocked(p);
    if (!w || !EnabledLocked(w)) return;
    Window* top = TopLevelOfLocked(w);
    // Queued ahead of the press, so a window on the same thread is activated before it sees the
    // button message. Only Role::App windows ask for this.
    if (top->role == Role::App && ws.foreground != top->handle)
        PostInputLocked(top->thread, MSG{top->handle, kActivateMessage, 0, 0, TickCount(), p});
    Clock::time_point now = Clock::now();
    UINT message = WM_LBUTTONDOWN;
    if (!rightClick && IsDoubleTapLocked(w, p, now)) {
        message = WM_LBUTTONDBLCLK;
        // Forgetting the press keeps a third quick tap from pairing with the second: three taps
        // give down, double click, down.
        in.lastDownWindow = nullptr;
    } else {
        // A right click can be neither half of a double tap.
        in.lastDownWindow = rightClick ? nullptr : w->handle;
        in.lastDownPoint = p;
        in.lastDownTime = now;
    }
    in.rightClickPress = rightClick;
    SendToLocked(w, message, MK_LBUTTON, ClientPoint(w, p));
    if (rightClick) {
        in.stylusDown = false;
        // The release goes to the window that got the press, without a new hit test.
        SendToLocked(w, WM_LBUTTONUP, 0, ClientPoint(w, p));
    }
}

void StylusLocked(const screen::InputEvent& e)
{
    InputState& in = TheInputLocked();
    POINT p{e.x, e.y};
    // Stored first, because SendToLocked stamps this point on the messages.
    in.lastPoint = p;
    in.rightClickPress = false;
    if (e.kind == screen::InputKind::StylusDown || e.kind == screen::InputKind::RightClick) {
        PressLocked(p, e.kind == screen::InputKind::RightClick);
        return;
    }
    bool up = e.kind == screen::InputKind::StylusUp;
    // Cleared before the target is known, so the stylus counts as lifted even if no window takes
    // the release.
    if (up) in.stylusDown = false;
    Window* w = StylusTargetLocked(p);
    if (!w || !EnabledLocked(w)) return;
    if (up) SendToLocked(w, WM_LBUTTONUP, 0, ClientPoint(w, p));
    else SendToLocked(w, WM_MOUSEMOVE, in.stylusDown ? MK_LBUTTON : 0, ClientPoint(w, p));
}

void KeyLocked(const screen::InputEvent& e)
{
    WindowSystem& ws = TheWindows();
    // The device's Home key belongs to the shell, never to a program.
    if (e.key == VK_THOME && e.kind != screen::InputKind::Char) {
        // Only the key-down opens the switcher. The key-up is swallowed as well, as is the press
        // while there is no top bar.
        if (e.kind == screen::InputKind::KeyDown && ws.topBar) PostLocked(ws.topBar->handle, kShowSwitcher, 0, 0);
        return;
    }
    Window* w = ws.focus ? FindLocked(ws.focus) : nullptr;
    // Also used when the focus handle no longer names a window.
    if (!w && ws.foreground) w = FindLocked(ws.foreground);
    if (!w || !EnabledLocked(w)) return;
    switch (e.kind) {
    case screen::InputKind::KeyDown: SendToLocked(w, WM_KEYDOWN, e.key, 1); break;
    // Repeat count 1 with the two top bits set, which mark a key that was down and is being
    // released.
    case screen::InputKind::KeyUp: SendToLocked(w, WM_KEYUP, e.key, LPARAM(0xC0000001u)); break;
    default: SendToLocked(w, WM_CHAR, e.key, 1); break;
    }
}

// Close and Quit end the program: every top-level window is asked to close,
// then the screen thread's loop is told to quit. The quit is what ends a
// program whose windows do not quit when closed (a message box before the
// main window exists); every modal loop gives WM_QUIT back and ends, so it
// reaches the outermost loop from any screen.
void CloseAllLocked(ThreadQueue& q)
{
    // Posting only appends to queues, so the list cannot change during the walk, as it could if
    // the closes were sent.
    for (Window* t : TheWindows().topLevel)
        if (t->role == Role::App && !t->destroying) PostLocked(t->handle, WM_CLOSE, 0, 0);
    // Keeps the exit code of a quit already pending; otherwise the program ends with 0.
    if (!q.quit) q.quitCode = 0;
    q.quit = true;
}

}  // namespace

// Handles one event per call. True means an event was consumed, even if it produced no message.
bool TranslateRawInputLocked(ThreadQueue& q)
{
    if (q.raw.empty()) return false;
    screen::InputEvent e = q.raw.front();
    q.raw.pop_front();
    switch (e.kind) {
    case screen::InputKind::StylusDown:
    case screen::InputKind::StylusMove:
    case screen::InputKind::StylusUp:
    case screen::InputKind::RightClick: StylusLocked(e); break;
    case screen::InputKind::KeyDown:
    case screen::InputKind::KeyUp:
    case screen::InputKind::Char: KeyLocked(e); break;
    case screen::InputKind::Close:
    case screen::InputKind::Quit: CloseAllLocked(q); break;
    }
    return true;
}

}  // namespace platform::ui
