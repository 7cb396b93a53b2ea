// Menu records and the published menu functions.
#include "ui/shell/menu.h"

#include "ui/window/resource_table.h"
#include "ui/window/text.h"

#include <platform/kernel.h>

#include <algorithm>

namespace platform::ui {

namespace {

// Keeps menus in a slot table and implements the functions that create, edit, query, load and run
// them. A handle carries a slot number and that slot's generation; FindMenuLocked turns it back
// into a Menu, and Lookup does the same but reports a bad handle. A Menu pointer is good only
// while TheWindows().lock is held, so the helpers ending in Locked expect the caller to hold it.
// LoadMenuW builds a whole tree through BuildLocked, while TrackPopupMenuEx checks its handles and
// leaves the running to TrackMenu.
struct MenuSlot {
    std::unique_ptr<Menu> menu;
    uint32_t generation = 1;
};

// Guarded by TheWindows().lock.
std::vector<MenuSlot>& Slots()
{
    // Allocated once and never freed, so the table outlives the destruction of other statics at
    // exit.
    static auto* slots = new std::vector<MenuSlot>;
    return *slots;
}

HMENU AddMenuLocked(bool popup)
{
    auto& slots = Slots();
    size_t i = 0;
    while (i < slots.size() && slots[i].menu) ++i;
    if (i == slots.size()) {
        // The slot number has 16 bits in the handle and is stored plus one, so 0xFFFF slots is the
        // most it can name.
        if (slots.size() >= 0xFFFF) return nullptr;
        slots.emplace_back();
    }
    slots[i].menu = std::make_unique<Menu>();
    slots[i].menu->popup = popup;
    // Layout: generation from bit 20, slot number plus one in bits 4 to 19, and the tag 8 in the
    // low four bits. The first slot at generation 1 gives 0x100018.
    return HMENU((uintptr_t(slots[i].generation & 0xFFFFFF) << 20) | (uintptr_t(i + 1) << 4) | 0x8);
}

void DestroyMenuLocked(HMENU handle)
{
    Menu* m = FindMenuLocked(handle);
    if (!m) return;
    std::vector<HMENU> subs;
    // The submenu handles are copied out first, because freeing the slot below frees the items
    // that hold them.
    for (auto& item : m->items)
        if (item.submenu) subs.push_back(item.submenu);
    size_t i = ((uintptr_t(handle) >> 4) & 0xFFFF) - 1;
    Slots()[i].menu.reset();
    // Makes every older handle to this slot stale before the slot can be used again.
    Slots()[i].generation++;
    // This menu is already gone from the table here, so submenus that lead back to it find a stale
    // handle and the recursion ends.
    for (HMENU s : subs) DestroyMenuLocked(s);
}

Menu* Lookup(HMENU menu)
{
    Menu* m = FindMenuLocked(menu);
    if (!m) Fail(ERROR_INVALID_MENU_HANDLE);
    return m;
}

// The item at a position, or found by command anywhere below the menu.
MenuItem* FindItemLocked(Menu* m, UINT which, UINT flags)
{
    if (flags & MF_BYPOSITION) return which < m->items.size() ? &m->items[which] : nullptr;
    for (auto& item : m->items) {
        // Popups and separators are passed over in a search by command. The search goes depth
        // first, so the earliest match in menu order wins, a submenu's items counting before those
        // that follow it.
        if (!(item.flags & MF_POPUP) && !(item.flags & MF_SEPARATOR) && item.id == which) return &item;
        if (item.submenu)
            if (Menu* sub = FindMenuLocked(item.submenu))
                if (MenuItem* found = FindItemLocked(sub, which, flags)) return found;
    }
    return nullptr;
}

bool MakeItem(UINT flags, UINT_PTR idNewItem, LPCWSTR text, MenuItem* item)
{
    // Keeps only the bits that describe the item; how the caller addressed it, such as
    // MF_BYPOSITION, is not stored.
    item->flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_MENUBREAK);
    if (flags & MF_POPUP) {
        // For a popup idNewItem is a menu handle, which must be live at this moment. Otherwise it
        // is the command number.
        if (!FindMenuLocked(HMENU(idNewItem))) return false;
        item->submenu = HMENU(idNewItem);
    } else {
        item->id = UINT(idNewItem);
    }
    if (!(flags & MF_SEPARATOR)) item->text = ToText(text);
    return true;
}

// Builds a menu from registered entries; returns the next entry to read.
// Sets full and stops when the menu table has no slot left for a submenu.
size_t BuildLocked(HMENU menu, const std::vector<MenuEntry>& entries, size_t at, bool& full)
{
    while (at < entries.size() && !full) {
        const MenuEntry& e = entries[at++];
        // A terminator entry closes the current level only; the caller one level up goes on from
        // the returned index.
        if (e.flags == MF_END) return at;
        MenuItem item;
        item.flags = e.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
        item.id = e.id;
        item.text = e.text;
        if (e.flags & MF_POPUP) {
            item.submenu = AddMenuLocked(true);
            if (!item.submenu) {
                full = true;
                return at;
            }
            // The nested call consumes the submenu's entries, so reading resumes after its
            // terminator.
            at = BuildLocked(item.submenu, entries, at, full);
        }
        // Runs even when the nested build filled the table: the partial submenu must hang from its
        // parent, or destroying the root would not reach it.
        FindMenuLocked(menu)->items.push_back(std::move(item));
    }
    return at;
}

}  // namespace

Menu* FindMenuLocked(HMENU menu)
{
    uintptr_t v = uintptr_t(menu);
    // Checks the tag, then the slot number, then the generation. For 0x100018 these are 8, 1 and
    // 1; once that menu is destroyed the slot is at generation 2 and the handle no longer matches.
    if ((v & 0xF) != 0x8) return nullptr;
    size_t i = (v >> 4) & 0xFFFF;
    if (i == 0 || i > Slots().size()) return nullptr;
    MenuSlot& s = Slots()[i - 1];
    if (!s.menu || (s.generation & 0xFFFFFF) != (v >> 20)) return nullptr;
    return s.menu.get();
}

bool MenuItems(HMENU menu, std::vector<MenuItem>* items)
{
    std::lock_guard lock(TheWindows().lock);
    Menu* m = FindMenuLocked(menu);
    if (!m) return false;
    *items = m->items;
    return true;
}

}  // namespace platform::ui

using namespace platform;
using namespace platform::ui;

PLATFORM_API HMENU CreateMenu()
{
    std::lock_guard lock(TheWindows().lock);
    return AddMenuLocked(false);
}

PLATFORM_API HMENU CreatePopupMenu()
{
    std::lock_guard lock(TheWindows().lock);
    return AddMenuLocked(true);
}

PLATFORM_API BOOL DestroyMenu(HMENU menu)
{
    std::lock_guard lock(TheWindows().lock);
    // DestroyMenuLocked ignores a dead handle silently, so the error has to be reported here.
    if (!Lookup(menu)) return FALSE;
    DestroyMenuLocked(menu);
    return TRUE;
}

PLATFORM_API BOOL IsMenu(HMENU menu)
{
    std::lock_guard lock(TheWindows().lock);
    // Uses the quiet lookup, since asking about a dead handle is not an error.
    return FindMenuLocked(menu) ? TRUE : FALSE;
}

PLATFORM_API BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR text)
{
    std::lock_guard lock(TheWindows().lock);
    Menu* m = Lookup(menu);
    if (!m) return FALSE;
    MenuItem item;
    // A menu may not be made its own submenu.
    if (!MakeItem(flags, idNewItem, text, &item) || HMENU(idNewItem) == menu) {
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t at = m->items.size();
    if (position != UINT(-1)) {
        // A position past the end appends: position 9 in a menu of 3 items becomes 3.
        if (flags & MF_BYPOSITION) at = std::min<size_t>(position, m->items.size());
        else
            for (size_t i = 0; i < m->items.size(); ++i)
                if (m->items[i].id == position && !(m->items[i].flags & MF_POPUP)) at = i;
    }
    m->items.insert(m->items.begin() + ptrdiff_t(at), std::move(item));
    return TRUE;
}

PLATFORM_API BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR text)
{
    return InsertMenuW(menu, UINT(-1), flags | MF_BYPOSITION, idNewItem, text);
}

namespace {

BOOL RemoveItem(HMENU menu, UINT position, UINT flags, bool destroy)
{
    std::lock_guard lock(TheWindows().lock);
    Menu* m = Lookup(menu);
    if (!m) return FALSE;
    for (size_t i = 0; i < m->items.size(); ++i) {
        bool match = (flags & MF_BYPOSITION) ? i == position
                                              : !(m->items[i].flags & MF_POPUP) && m->items[i].id == position;
        if (!match) continue;
        // Read before the erase, which destroys the item. With destroy false the submenu stays in
        // the table and its handle remains usable.
        HMENU sub = m->items[i].submenu;
        m->items.erase(m->items.begin() + ptrdiff_t(i));
        if (destroy && sub) DestroyMenuLocked(sub);
        return TRUE;
    }
    Fail(ERROR_INVALID_PARAMETER);
    return FALSE;
}

}  // namespace

PLATFORM_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, true); }
PLATFORM_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, false); }

PLATFORM_API BOOL EnableMenuItem(HMENU menu, UINT idEnableItem, UINT enable)
{
    std::lock_guard lock(TheWindows().lock);
    Menu* m = Lookup(menu);
    if (!m) return -1;
    // The same argument carries the new state and the MF_BYPOSITION bit that says how to read the
    // id.
    MenuItem* item = FindItemLocked(m, idEnableItem, enable);
    if (!item) return -1;
    // The result is the earlier state, so 0 means the item was enabled and -1 that it was not
    // found.
    UINT old = item->flags & (MF_GRAYED | MF_DISABLED);
    item->flags = (item->flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return BOOL(old);
}

PLATFORM_API DWORD CheckMenuItem(HMENU menu, UINT idCheckItem, UINT check)
{
    std::lock_guard lock(TheWindows().lock);
    Menu* m = Lookup(menu);
    MenuItem* item = m ? FindItemLocked(m, idCheckItem, check) : nullptr;
    if (!item) return DWORD(-1);
    DWORD old = item->flags & MF_CHECKED;
    // Only the check bit is replaced; an argument without MF_CHECKED clears it.
    item->flags = (item->flags & ~UINT(MF_CHECKED)) | (check & MF_CHECKED);
    return old;
}

PLATFORM_API HMENU GetSubMenu(HMENU menu, int position)
{
    std::lock_guard lock(TheWindows().lock);
    Menu* m = Lookup(menu);
    if (!m || position < 0 || size_t(position) >= m->items.size()) return nullptr;
    return m->items[size_t(position)].submenu;
}

PLATFORM_API int GetMenuItemCount(HMENU menu)
{
    std::lock_guard lock(TheWindows().lock);
    Menu* m = Lookup(menu);
    return m ? int(m->items.size()) : -1;
}

PLATFORM_API UINT GetMenuItemID(HMENU menu, int position)
{
    std::lock_guard lock(TheWindows().lock);
    Menu* m = Lookup(menu);
    if (!m || position < 0 || size_t(position) >= m->items.size()) return UINT(-1);
    const MenuItem& item = m->items[size_t(position)];
    return (item.flags & MF_POPUP) ? UINT(-1) : item.id;
}

PLATFORM_API UINT GetMenuState(HMENU menu, UINT id, UINT flags)
{
    std::lock_guard lock(TheWindows().lock);
    Menu* m = Lookup(menu);
    MenuItem* item = m ? FindItemLocked(m, id, flags) : nullptr;
    if (!item) return UINT(-1);
    if (item->submenu)
        if (Menu* sub = FindMenuLocked(item->submenu))
            return (UINT(sub->items.size()) << 8) | (item->flags & 0xFF);
    return item->flags;
}

PLATFORM_API int GetMenuStringW(HMENU menu, UINT id, LPWSTR buffer, int maxCount, UINT flags)
{
    std::lock_guard lock(TheWindows().lock);
    Menu* m = Lookup(menu);
    MenuItem* item = m ? FindItemLocked(m, id, flags) : nullptr;
    if (!item) return 0;
    // Without a usable buffer the answer is the length in code units, without a terminator.
    if (!buffer || maxCount <= 0) return int(item->text.size());
    return CopyOut(item->text, buffer, maxCount);
}

PLATFORM_API HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name)
{
    // Only numeric resource names are accepted; a string name fails as not found.
    if (!name || !IS_INTRESOURCE(name)) {
        Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::vector<MenuEntry> entries;
    if (!FindResourceMenu(instance, UINT(uintptr_t(name)), &entries)) {
        Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard lock(TheWindows().lock);
    HMENU menu = AddMenuLocked(false);
    // Starts out true when not even the top menu got a slot, so both shortages take the same way
    // out.
    bool full = !menu;
    if (menu) BuildLocked(menu, entries, 0, full);
    if (full) {
        // No half-built menu: what was made goes, submenus included.
        if (menu) DestroyMenuLocked(menu);
        Fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return menu;
}

PLATFORM_API BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params)
{
    if (!IsMenu(menu)) {
        Fail(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (!IsWindow(owner)) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // No lock is held here: IsMenu took and released it, and tracking runs a message loop of its
    // own.
    UINT chosen = TrackMenu(menu, flags, x, y, owner);
    // With TPM_RETURNCMD the command is the return value and nothing is posted; 0 means cancelled.
    if (flags & TPM_RETURNCMD) return BOOL(chosen);
    // The choice arrives after the menu is gone, as the device posts it.
    if (chosen) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}

PLATFORM_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect)
{
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}
