// The window system's own window classes and creation entry points: the
// desktop, the shell's top bar and menu bars, popup menus, dialogs and the
// controls. Their procedures live beside the code of each kind.
#pragma once

#include "ui/window/window.h"

namespace platform::ui {

constexpr int kTopBarHeight = 26;
constexpr int kMenuBarHeight = 26;

// The screen less the top bar: where CW_USEDEFAULT windows and full-screen
// dialogs go.
RECT WorkAreaLocked();
RECT ScreenRectLocked();

// Class names of the built-in classes.
inline constexpr const char16_t* kDesktopClass = u"#32769";
inline constexpr const char16_t* kPopupMenuClass = u"#32768";
inline constexpr const char16_t* kDialogClass = u"#32770";
inline constexpr const char16_t* kTopBarClass = u"Corvane.TopBar";
inline constexpr const char16_t* kMenuBarClass = u"menu_worker";

LRESULT CALLBACK DesktopProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TopBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MenuBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK PopupMenuProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);

// CreateWindowExW with a role for the shell's own windows.
HWND CreateWindowWithRole(Role role, DWORD exStyle, LPCWSTR className, LPCWSTR name, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);

// Makes the desktop, the top bar and the built-in classes once; the caller
// becomes the screen thread if there is none yet. Takes the lock itself.
void EnsureShell();

// Activation: makes the top-level window of hwnd the foreground window,
// raising it with its owned windows, and sends WM_ACTIVATE. No lock held.
void Activate(HWND hwnd);
// After the foreground window went away or was hidden: the next visible,
// enabled application window in z-order becomes the foreground.
void ActivateNext(HWND leaving);

// Repaints the top bar (title or Done button changed).
void TopBarChangedLocked();

// Posted to the top bar by the Home key: opens the window switcher.
constexpr UINT kShowSwitcher = WM_USER + 1;

// Typed access to a window's control data; null for a stale handle or a
// window of another kind. The data lives until the window is destroyed.
template <class T>
T* ControlOf(HWND hwnd)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    return w ? dynamic_cast<T*>(w->control.get()) : nullptr;
}

}  // namespace platform::ui
