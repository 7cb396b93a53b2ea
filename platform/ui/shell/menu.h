// Menus: popup menus and menu bars as data (items with text, command, state
// and submenus), their handles, and the modal tracking of popup menus.
//
// Menu records live in a handle table under TheWindows().lock; a stale
// HMENU fails with ERROR_INVALID_MENU_HANDLE. DestroyMenu destroys the
// submenus with the menu. TrackPopupMenu shows the menu as a topmost popup
// window (and its submenus beside it), captures the stylus and runs a nested
// message loop until an item is chosen, a tap lands outside or the menu is
// cancelled with Escape.
#pragma once

#include "ui/window/window.h"

namespace platform::ui {

struct MenuItem {
    UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
    UINT id = 0;
    std::u16string text;
    HMENU submenu = nullptr;
};

struct Menu {
    bool popup = true;
    std::vector<MenuItem> items;
};

Menu* FindMenuLocked(HMENU menu);

// A copy of a menu's items, for drawing outside the lock.
bool MenuItems(HMENU menu, std::vector<MenuItem>* items);

// Runs a popup menu. Returns the chosen command, 0 when cancelled. The point
// is in screen pixels; flags are the TPM_ alignment flags.
UINT TrackMenu(HMENU menu, UINT flags, int x, int y, HWND owner);

}  // namespace platform::ui
