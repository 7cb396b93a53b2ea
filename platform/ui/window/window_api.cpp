// Classes, window creation and destruction, the shell's start-up.
#include "ui/window/builtin.h"
#include "ui/window/message_queue.h"
#include "ui/window/paint.h"
#include "ui/window/text.h"
#include "ui/window/window_directory.h"

#include <platform/kernel.h>

#include <algorithm>

namespace platform::ui {

// Registers window classes, creates windows and takes them apart, and sets up the shell's own
// classes and windows on first use. Creation and destruction work in turns: they change the shared
// records under the window lock, release it, send messages, and then look the handle up again,
// because a procedure may have destroyed the window meanwhile. Destruction first marks the whole
// tree, then sends WM_DESTROY from the parent down, and at last frees the records from the
// children up.
RECT ScreenRectLocked()
{
    const auto& s = screen::TheScreen().surface;
    return RECT{0, 0, s.width, s.height};
}

RECT WorkAreaLocked()
{
    RECT s = ScreenRectLocked();
    // The cap keeps the area from turning negative on a screen lower than the bar; it is then
    // empty.
    s.top = std::min<LONG>(kTopBarHeight, s.bottom);
    return s;
}

namespace {

ATOM AddClassLocked(const WNDCLASSW& wc, bool global)
{
    WindowSystem& ws = TheWindows();
    auto c = std::make_shared<WindowClass>();
    c->name = ToText(wc.lpszClassName);
    // Unregistering a class does not give its number back, so a later class does not simply take
    // over the atom of one just removed.
    c->atom = ws.nextAtom++;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->clsExtra = wc.cbClsExtra;
    c->wndExtra = wc.cbWndExtra;
    c->instance = wc.hInstance;
    c->icon = wc.hIcon;
    c->background = wc.hbrBackground;
    c->global = global;
    ws.classes.push_back(c);
    return c->atom;
}

void AddSystemClassLocked(const char16_t* name, WNDPROC proc, UINT style, int extra, int background)
{
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    // By the Win32 convention a system colour stands in for a brush as its index plus one, which
    // keeps index 0 apart from a null brush. A negative index means no background.
    wc.hbrBackground = background >= 0 ? HBRUSH(uintptr_t(background + 1)) : nullptr;
    wc.lpszClassName = name;
    AddClassLocked(wc, true);
}

bool g_shellReady = false;

}  // namespace

void EnsureShell()
{
    WindowSystem& ws = TheWindows();
    {
        std::lock_guard lock(ws.lock);
        // The first thread to get here becomes the screen thread, unless one was set before, and
        // it owns the desktop record made below.
        if (!ws.screenThread) ws.screenThread = CurrentThread();
        if (g_shellReady) return;
        // Set before the shell is complete, because creating the top bar below enters EnsureShell
        // again; the flag makes that inner call return at once instead of registering the classes
        // twice.
        g_shellReady = true;
        AddSystemClassLocked(kDesktopClass, DesktopProc, 0, 0, kColorBackground);
        AddSystemClassLocked(kTopBarClass, TopBarProc, 0, 0, kColorActiveCaption);
        AddSystemClassLocked(kMenuBarClass, MenuBarProc, 0, 0, kColorActiveCaption);
        AddSystemClassLocked(kPopupMenuClass, PopupMenuProc, 0, 0, kColorWindow);
        AddSystemClassLocked(kDialogClass, DialogProc, 0, DLGWINDOWEXTRA, kColorWindow);
        AddSystemClassLocked(u"BUTTON", ButtonProc, 0, 0, -1);
        // A static paints its whole rectangle, as it does on a dialog's brush.
        AddSystemClassLocked(u"STATIC", StaticProc, 0, 0, kColorWindow);
        AddSystemClassLocked(u"EDIT", EditProc, 0, 0, kColorWindow);
        AddSystemClassLocked(u"LISTBOX", ListBoxProc, CS_DBLCLKS, 0, kColorWindow);
        // The desktop sits behind every top-level window and is never in the z-order list.
        auto desktop = std::make_unique<Window>();
        // Works only because the desktop class was registered a few lines above. The record is
        // built by hand, so the desktop gets no WM_NCCREATE, WM_CREATE or WM_SIZE from here.
        desktop->cls = FindClassLocked(kDesktopClass, nullptr);
        desktop->role = Role::Desktop;
        desktop->proc = DesktopProc;
        desktop->style = WS_VISIBLE;
        desktop->rect = ScreenRectLocked();
        desktop->thread = ws.screenThread;
        desktop->invalid.Add(ClientRectLocked(desktop.get()));
        desktop->erase = true;
        // Taken before the move empties the unique_ptr. The record itself stays at the same
        // address when the slot takes ownership, so the pointer remains good.
        Window* d = desktop.get();
        AddWindowLocked(std::move(desktop));
        ws.desktop = d;
    }
    RECT s;
    {
        std::lock_guard lock(ws.lock);
        s = ScreenRectLocked();
    }
    // Called with the lock released: CreateWindowWithRole takes it itself and std::mutex cannot be
    // locked twice by one thread.
    HWND bar = CreateWindowWithRole(Role::TopBar, WS_EX_TOPMOST, kTopBarClass, u"", WS_POPUP | WS_VISIBLE, 0, 0,
                                    s.right, kTopBarHeight, nullptr, nullptr, nullptr, nullptr);
    std::lock_guard lock(ws.lock);
    ws.topBar = FindLocked(bar);
}

namespace {

// Position and size of a new window; CW_USEDEFAULT top-level windows get the
// work area, children the parent's origin and no size.
RECT PlaceLocked(DWORD style, Window* parent, int x, int y, int width, int height)
{
    bool child = (style & WS_CHILD) && parent;
    RECT area = child ? RECT{0, 0, 0, 0} : WorkAreaLocked();
    // CW_USEDEFAULT in x replaces y as well, and in width it replaces height as well; the same
    // value in y or height alone is not looked at. On a 240 by 320 screen with a bar 20 high, a
    // top-level window with both defaults gets {0, 20, 240, 320}.
    if (x == CW_USEDEFAULT) {
        x = area.left;
        y = area.top;
    }
    if (width == CW_USEDEFAULT) {
        width = area.right - area.left;
        height = area.bottom - area.top;
    }
    // Negative sizes become zero, so right and bottom do not fall before left and top.
    return RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
}

}  // namespace

// Builds and links the record under the lock, then sends WM_NCCREATE, WM_CREATE and WM_SIZE in
// that order without it. Only the handle is carried across the sends. A null result comes with an
// error set by Fail, except when the window was destroyed during its own creation messages.
HWND CreateWindowWithRole(Role role, DWORD exStyle, LPCWSTR className, LPCWSTR name, DWORD style, int x, int y,
                          int width, int height, HWND parentHandle, HMENU menu, HINSTANCE instance, LPVOID param)
{
    EnsureShell();
    WindowSystem& ws = TheWindows();
    HWND hwnd;
    CREATESTRUCTW cs{};
    {
        std::lock_guard lock(ws.lock);
        std::shared_ptr<WindowClass> cls = FindClassLocked(className, instance);
        if (!cls) {
            Fail(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        Window* parent = parentHandle ? FindLocked(parentHandle) : nullptr;
        if (parentHandle && !parent) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if ((style & WS_CHILD) && !parent) {
            Fail(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        auto w = std::make_unique<Window>();
        w->cls = cls;
        w->role = role;
        // The window stays hidden while its procedure handles the creation messages; ShowWindow at
        // the end makes it visible. The procedure still sees the requested bit in the
        // CREATESTRUCTW, which gets the unmasked style.
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        w->proc = cls->proc;
        w->instance = instance;
        // A small integer passed as a name is not an address and must not be read as text; such a
        // window starts with empty text.
        w->text = IS_INTRESOURCE(name) ? std::u16string() : ToText(name);
        w->thread = CurrentThread();
        // Extra bytes are rounded up to whole pointers: a class that asks for
        // the device's 4 bytes can still keep a pointer at index 0.
        size_t extra = size_t(std::max(0, cls->wndExtra));
        // With 8-byte pointers a request for 4 bytes gives 8, one for 9 gives 16, and 0 stays 0.
        extra = (extra + sizeof(LONG_PTR) - 1) / sizeof(LONG_PTR) * sizeof(LONG_PTR);
        w->extra.assign(extra, 0);
        if (style & WS_CHILD) {
            w->parent = parent;
            // For a child window the menu argument carries the control's id, not a menu.
            w->id = LONG_PTR(menu);
        } else if (parent) {
            // Owners are top-level windows, so a child control given as the parent is replaced by
            // the top-level window that contains it.
            w->owner = TopLevelOfLocked(parent);
        }
        w->rect = PlaceLocked(style, w->parent, x, y, width, height);
        w->invalid.Add(ClientRectLocked(w.get()));
        w->erase = true;
        w->frameDirty = true;
        // The raw pointer is used only until the lock is released; after that the window is found
        // by its handle.
        Window* raw = w.get();
        hwnd = AddWindowLocked(std::move(w));
        // The handle table is full. The record is not yet in a sibling list, so there is nothing
        // to unlink.
        if (!hwnd) {
            Fail(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // New children go to the bottom: z-order is creation order, the dialogs' tab order.
        if (raw->parent) raw->parent->children.push_back(raw);
        else {
            // Added at the end first, then moved by RaiseLocked to the front, behind topmost
            // windows unless it is topmost itself.
            ws.topLevel.push_back(raw);
            RaiseLocked(raw);
        }
        QueueLocked(raw->thread);
        // Filled by position, so the order matters: height comes before width and top before left.
        // The values come from the placed rectangle, so the procedure sees real numbers instead of
        // CW_USEDEFAULT.
        cs = CREATESTRUCTW{param,
                           instance,
                           menu,
                           parentHandle,
                           int(raw->rect.bottom - raw->rect.top),
                           int(raw->rect.right - raw->rect.left),
                           int(raw->rect.top),
                           int(raw->rect.left),
                           LONG(style),
                           name,
                           className,
                           exStyle};
    }
    // A zero from WM_NCCREATE or -1 from WM_CREATE refuses the window, and after the first refusal
    // WM_CREATE is not sent. Fail comes after DestroyWindow so that errors set during the
    // destruction do not replace this one.
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, LPARAM(&cs)) || SendMessageW(hwnd, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        DestroyWindow(hwnd);
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECT client;
    {
        std::lock_guard lock(ws.lock);
        Window* w = FindLocked(hwnd);
        if (!w) return nullptr;  // destroyed by its own WM_CREATE
        // Read again here because the procedure may have resized the window during creation.
        client = ClientRectLocked(w);
    }
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    // The shell's own windows are shown with SW_SHOWNA so that they do not take the activation
    // from an application.
    if (style & WS_VISIBLE) ShowWindow(hwnd, (role == Role::App) ? SW_SHOW : SW_SHOWNA);
    if (role == Role::App && !(style & WS_CHILD)) PublishWindows();
    return hwnd;
}

}  // namespace platform::ui

using namespace platform;
using namespace platform::ui;

PLATFORM_API ATOM RegisterClassW(const WNDCLASSW* wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbWndExtra < 0 || wc->cbClsExtra < 0 ||
        (!IS_INTRESOURCE(wc->lpszClassName) && !wc->lpszClassName[0])) {
        Fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Classes must be registered under a text name; atoms are handed out by AddClassLocked and
    // serve only for look-up.
    if (IS_INTRESOURCE(wc->lpszClassName)) {
        Fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Must run before the lock is taken, since it locks too.
    EnsureShell();
    std::lock_guard lock(TheWindows().lock);
    // A name is refused only when the same instance already has it. System classes and classes of
    // other instances do not count as duplicates.
    for (auto& c : TheWindows().classes)
        if (c->instance == wc->hInstance && !c->global && EqualNoCase(c->name, wc->lpszClassName)) {
            Fail(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    return AddClassLocked(*wc, false);
}

PLATFORM_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance)
{
    std::lock_guard lock(TheWindows().lock);
    auto& classes = TheWindows().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        const auto& c = *it;
        // System classes are passed over, so they cannot be unregistered, and a class goes only
        // through the instance that registered it.
        if (c->global || c->instance != instance) continue;
        bool match = IS_INTRESOURCE(className) ? c->atom == ATOM(uintptr_t(className)) : EqualNoCase(c->name, className);
        if (!match) continue;
        // Windows of the class keep their shared record until they go.
        classes.erase(it);
        return TRUE;
    }
    Fail(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

// The class name handed back is the caller's own pointer, not the stored copy, so it lives as long
// as the caller's string. Cursor and menu name are reported as null.
PLATFORM_API BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* wc)
{
    if (!wc) {
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    EnsureShell();
    std::lock_guard lock(TheWindows().lock);
    auto c = FindClassLocked(className, instance);
    if (!c) {
        Fail(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = WNDCLASSW{c->style, c->proc, c->clsExtra, c->wndExtra, c->instance, c->icon,
                    nullptr, c->background, nullptr, className};
    return TRUE;
}

PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    return CreateWindowWithRole(Role::App, exStyle, className, windowName, style, x, y, width, height, parent, menu,
                                instance, param);
}

namespace {

// Sends WM_DESTROY to the window, then to its children (the published order).
void SendDestroy(HWND hwnd)
{
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    // Children are listed after the parent has handled WM_DESTROY, since it may have removed some
    // itself. Handles are kept instead of pointers because each send can free further windows; a
    // stale one ends at the null check.
    std::vector<HWND> children;
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return;
        for (Window* c : w->children) children.push_back(c->handle);
    }
    for (HWND c : children) SendDestroy(c);
}

// WM_NCDESTROY children first, then the records go.
void FreeTree(HWND hwnd)
{
    std::vector<HWND> children;
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return;
        for (Window* c : w->children) children.push_back(c->handle);
    }
    for (HWND c : children) FreeTree(c);
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    WindowSystem& ws = TheWindows();
    std::lock_guard lock(ws.lock);
    // Looked up again because the WM_NCDESTROY handler ran without the lock.
    Window* w = FindLocked(hwnd);
    if (!w) return;
    auto& siblings = w->parent ? w->parent->children : ws.topLevel;
    // The lists and owner links hold raw pointers, so each must let go of the window before
    // RemoveWindowLocked frees the record.
    std::erase(siblings, w);
    for (Window* t : ws.topLevel)
        if (t->owner == w) t->owner = nullptr;
    if (ws.focus == hwnd) ws.focus = nullptr;
    if (ws.capture == hwnd) ws.capture = nullptr;
    if (ws.foreground == hwnd) ws.foreground = nullptr;
    ForgetWindowLocked(hwnd);
    RemoveWindowLocked(w);
}

// Marking the whole tree up front hides it from VisibleLocked, and a nested DestroyWindow on a
// marked window returns without a second round of messages.
void MarkDestroyingLocked(Window* w)
{
    w->destroying = true;
    for (Window* c : w->children) MarkDestroyingLocked(c);
}

}  // namespace

PLATFORM_API BOOL DestroyWindow(HWND hwnd)
{
    WindowSystem& ws = TheWindows();
    std::vector<HWND> owned;
    bool wasForeground, topLevel, app;
    {
        std::lock_guard lock(ws.lock);
        Window* w = FindLocked(hwnd);
        if (!w) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->thread != CurrentThread()) {
            Fail(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (w->destroying) return TRUE;  // a second call from its own WM_DESTROY
        // Visibility and area are taken before the marking, because a marked window no longer
        // counts as visible. The invalidation comes after it, so that the windows underneath are
        // no longer covered and get repainted.
        bool wasVisible = VisibleLocked(w);
        RECT area = WindowScreenRectLocked(w);
        MarkDestroyingLocked(w);
        if (wasVisible) InvalidateScreenLocked(area);
        for (Window* t : ws.topLevel)
            if (t->owner == w) owned.push_back(t->handle);
        Window* top = TopLevelOfLocked(w);
        // True only when the window itself is the foreground one; destroying a child leaves the
        // activation alone.
        wasForeground = ws.foreground == top->handle && top == w;
        if (ws.focus) {
            // Walks up from the focus window, so the focus is also dropped when it sits on a
            // descendant. Capture is treated the same way below.
            for (Window* f = FindLocked(ws.focus); f; f = f->parent)
                if (f == w) ws.focus = nullptr;
        }
        if (ws.capture) {
            for (Window* c = FindLocked(ws.capture); c; c = c->parent)
                if (c == w) ws.capture = nullptr;
        }
        topLevel = !w->parent;
        app = w->role == Role::App;
    }
    // Owned windows go before their owner gets WM_DESTROY. One that belongs to another thread is
    // refused with ERROR_ACCESS_DENIED and stays; FreeTree later clears its owner link.
    for (HWND o : owned) DestroyWindow(o);
    // Runs while the record still exists, before any WM_DESTROY is sent.
    if (wasForeground) ActivateNext(hwnd);
    SendDestroy(hwnd);
    FreeTree(hwnd);
    // Children and shell windows are left out, matching the condition under which creation
    // publishes.
    if (topLevel && app) {
        PublishWindows();
        std::lock_guard lock(ws.lock);
        TopBarChangedLocked();
    }
    return TRUE;
}

PLATFORM_API BOOL IsWindow(HWND hwnd)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    // Turns false as soon as destruction starts, although the handle is still found and receives
    // messages until its record is freed.
    return w && !w->destroying ? TRUE : FALSE;
}

PLATFORM_API int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    if (!w) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CopyOut(w->cls->name, buffer, maxCount);
}

PLATFORM_API int GetSystemMetrics(int index)
{
    std::lock_guard lock(TheWindows().lock);
    RECT s = ScreenRectLocked();
    switch (index) {
    // The screen rectangle starts at 0, 0, so right and bottom are the width and height.
    case SM_CXSCREEN: return s.right;
    case SM_CYSCREEN: return s.bottom;
    default: return 0;
    }
}

PLATFORM_API DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    if (!w) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // FindLocked finds windows of this process only, so the process id is our own.
    if (processId) *processId = DWORD(getpid());
    return w->thread;
}
