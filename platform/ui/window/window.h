// The window system's state: classes, windows, the handle table, z-order,
// activation, focus and capture, under one lock.
//
// Every exported window function takes TheWindows().lock, finds its windows by
// handle (FindLocked: a stale or foreign handle gives null), works on them
// and unlocks before it calls any window procedure, so procedures may call
// back into the window system freely. Window records are freed only by
// DestroyWindow on the window's own thread, so that thread may keep a
// Window* across a call into a procedure only if it looks the handle up again
// afterwards. Functions named ...Locked expect the lock to be held.
//
// Handles: a local HWND is ((generation << 16 | slot) << 4); bit 0 stays free
// for the shell's "bring the last popup too" convention and bit 1 marks a
// window of another process (window_directory.h).
//
// Lock order: TheWindows().lock, then the painter lock (painter_lock.h). The
// window directory's lock is a leaf taken with or without this one.
#pragma once

#include "ui/window/region.h"

#include <platform/winuser.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::ui {

// Roles of the shell's own windows; applications make App windows only.
enum class Role { App, Desktop, TopBar, MenuBar, PopupMenu };

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HBRUSH background = nullptr;
    bool global = false;  // a system class: found under any instance
};

// Per-control state of the built-in controls and the shell's windows.
struct ControlData {
    virtual ~ControlData() = default;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    Role role = Role::App;
    Window* parent = nullptr;  // null for top-level windows (the desktop is their parent)
    Window* owner = nullptr;   // top-level windows only
    std::vector<Window*> children;  // z-order, top first
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};  // window rectangle in the parent's client coordinates (screen for top-level)
    std::u16string text;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    std::vector<uint8_t> extra;
    DWORD thread = 0;
    Region invalid;  // client coordinates
    bool erase = false;
    bool frameDirty = false;
    bool destroying = false;
    // Shell state of a top-level window.
    HWND menuBar = nullptr;
    bool barHidden = false;  // a menu bar made with SHCMBF_HIDDEN stays hidden with its owner
    bool doneButton = false;
    HWND lastActivePopup = nullptr;
    HFONT font = nullptr;  // WM_SETFONT
    std::unique_ptr<ControlData> control;
};

struct WindowSystem {
    // Guards everything in the window system: this struct, every Window and
    // WindowClass, the message queues (message_queue.h). Taken before the
    // painter lock; never held while a window procedure runs.
    std::mutex lock;

    struct Slot {
        std::unique_ptr<Window> window;
        uint32_t generation = 1;
    };
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
    std::vector<std::shared_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;

    std::vector<Window*> topLevel;  // z-order, top first; topmost windows lead
    Window* desktop = nullptr;
    Window* topBar = nullptr;
    HWND foreground = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;
    DWORD screenThread = 0;  // the thread that reads the screen's input and presents
    bool screenDirty = false;
};

WindowSystem& TheWindows();

DWORD CurrentThread();

// Handle table.
Window* FindLocked(HWND hwnd);
HWND AddWindowLocked(std::unique_ptr<Window> window);
void RemoveWindowLocked(Window* w);
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name, HINSTANCE instance);

// Geometry. Client coordinates have their origin at the client's top-left.
int BorderLocked(const Window* w);
RECT WindowScreenRectLocked(const Window* w);
RECT ClientScreenRectLocked(const Window* w);
RECT ClientRectLocked(const Window* w);
POINT ClientOriginLocked(const Window* w);
bool VisibleLocked(const Window* w);
bool EnabledLocked(const Window* w);
Window* TopLevelOfLocked(Window* w);
// The part of the client area (screen coordinates) not covered by windows
// above, nor by the window's own children, clipped by its ancestors.
Region VisibleClientLocked(const Window* w);
// The same for the frame (window rectangle less client).
Region VisibleFrameLocked(const Window* w);
// The deepest visible window at a screen point, or null.
Window* HitTestLocked(POINT screen);

// Marks the screen area dirty in every window that shows part of it.
void InvalidateScreenLocked(const RECT& screen);
void InvalidateWindowLocked(Window* w, const RECT* clientRect, bool erase);

// Z-order: the window (and, for top-level, its owned windows) to the top of
// its sibling list, below topmost windows.
void RaiseLocked(Window* w);

// Calls the window procedure of hwnd on this thread without the lock held;
// 0 for a stale handle. Used by SendMessageW for same-thread sends.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sets the calling thread's last error.
void Fail(DWORD error);

// Creates the desktop and the top bar on first use (the shell's windows).
void EnsureShellLocked();

}  // namespace platform::ui
