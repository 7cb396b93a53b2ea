// Resources registered by modules, and the published look-ups.
#include "ui/window/resource_table.h"

#include "ui/controls/dialog_template.h"
#include "ui/window/text.h"

#include <platform/kernel.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace platform::ui {

namespace {

// Keeps the resources that modules register and serves them to the window system as copies, and to
// programs through the published handle and pointer calls. Registration checks the data, builds a
// private record and stores it under instance, type and id, the key later look-ups use. Handles
// are addresses of records and loaded pointers lead into their bytes, so both last only until the
// entry is replaced or its instance unregistered. One lock guards the table.
struct Resource {
    HINSTANCE instance;
    UINT type;
    UINT id;
    std::vector<uint8_t> bytes;             // what LockResource hands out
    std::vector<MenuEntry> menu;            // RT_MENU: the entries with their own texts
    std::deque<std::u16string> menuTexts;   // backing the PLATFORM_MENU_ENTRY texts in bytes
};

struct Table {
    // Guards the table. A leaf lock.
    std::mutex lock;
    std::map<std::tuple<HINSTANCE, UINT, UINT>, std::unique_ptr<Resource>> entries;
};

Table& TheTable()
{
    static Table* t = new Table;
    return *t;
}

Resource* FindLocked(HINSTANCE instance, UINT type, UINT id)
{
    auto& e = TheTable().entries;
    auto it = e.find({instance, type, id});
    return it == e.end() ? nullptr : it->second.get();
}

bool ValidMenu(const PLATFORM_MENU_ENTRY* entries, size_t count)
{
    int depth = 0;
    for (size_t i = 0; i < count; ++i) {
        // Popups and ends must balance like brackets. Popup, item, end runs the depth through 1,
        // 1, 0 and passes; an end with no open popup takes it to -1 and fails at once. Only an
        // entry whose flags are exactly MF_END closes a level.
        if (entries[i].flags == MF_END) {
            if (--depth < 0) return false;
        } else if (entries[i].flags & MF_POPUP) {
            ++depth;
        }
    }
    return depth == 0;
}

bool ValidResource(UINT type, const void* data, size_t size)
{
    switch (type) {
    case 4: return size % sizeof(PLATFORM_MENU_ENTRY) == 0 &&
                   ValidMenu(static_cast<const PLATFORM_MENU_ENTRY*>(data), size / sizeof(PLATFORM_MENU_ENTRY));
    case 5: {
        // The parsed result is thrown away; parsing serves only to reject a malformed template at
        // registration.
        DialogTemplateInfo info;
        return ParseDialogTemplate(data, size, &info);
    }
    case 6: return size % sizeof(WCHAR) == 0;
    case 3: {
        // The header must fit before its width and height are read. The limit of 1024 on each side
        // then keeps the pixel size at 4 MiB or less, so the sum below cannot overflow.
        if (size < sizeof(PLATFORM_ICON_IMAGE)) return false;
        const auto* h = static_cast<const PLATFORM_ICON_IMAGE*>(data);
        return h->width <= 1024 && h->height <= 1024 &&
               size >= sizeof(PLATFORM_ICON_IMAGE) + size_t(h->width) * h->height * 4;
    }
    default: return true;
    }
}

std::unique_ptr<Resource> MakeResource(HINSTANCE instance, UINT type, UINT id, const void* data, size_t size)
{
    auto r = std::make_unique<Resource>();
    r->instance = instance;
    r->type = type;
    r->id = id;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (type == 4) {
        const auto* entries = static_cast<const PLATFORM_MENU_ENTRY*>(data);
        size_t count = size / sizeof(PLATFORM_MENU_ENTRY);
        // Works on a copy, because the text pointers are redirected and the caller's entries must
        // stay untouched.
        std::vector<PLATFORM_MENU_ENTRY> copy(entries, entries + count);
        for (auto& e : copy) {
            // A deque does not move its elements on push_back, so the c_str() pointers stored in
            // earlier entries stay valid. In a vector, growth could move short strings and leave
            // those pointers dangling.
            r->menuTexts.push_back(ToText(e.text));
            r->menu.push_back(MenuEntry{e.flags, e.id, r->menuTexts.back()});
            // A null text stays null in the published bytes, so readers can still tell it from an
            // empty one.
            if (e.text) e.text = r->menuTexts.back().c_str();
        }
        r->bytes.assign(reinterpret_cast<const uint8_t*>(copy.data()),
                        reinterpret_cast<const uint8_t*>(copy.data() + copy.size()));
    } else {
        r->bytes.assign(bytes, bytes + size);
    }
    return r;
}

}  // namespace

bool FindResourceBytes(HINSTANCE instance, UINT type, UINT id, std::vector<uint8_t>* out)
{
    // The bytes are copied out under the lock, so the caller's vector does not depend on the
    // record staying registered.
    std::lock_guard lock(TheTable().lock);
    Resource* r = FindLocked(instance, type, id);
    if (!r) return false;
    *out = r->bytes;
    return true;
}

bool FindResourceString(HINSTANCE instance, UINT id, std::u16string* out)
{
    std::lock_guard lock(TheTable().lock);
    Resource* r = FindLocked(instance, 6, id);
    if (!r) return false;
    // Strings are stored without a terminator, so the length comes from the byte count: 6 bytes
    // make 3 characters.
    out->assign(reinterpret_cast<const char16_t*>(r->bytes.data()), r->bytes.size() / sizeof(char16_t));
    return true;
}

bool FindResourceMenu(HINSTANCE instance, UINT id, std::vector<MenuEntry>* out)
{
    std::lock_guard lock(TheTable().lock);
    Resource* r = FindLocked(instance, 4, id);
    if (!r) return false;
    *out = r->menu;
    return true;
}

}  // namespace platform::ui

using namespace platform::ui;

namespace {

bool IntType(LPCWSTR type, UINT* out)
{
    // Only integer types are accepted; a pointer to a type name is refused, as is null.
    if (!type || !IS_INTRESOURCE(type)) return false;
    *out = UINT(uintptr_t(type));
    return true;
}

}  // namespace

PLATFORM_API BOOL PlatformRegisterResource(HINSTANCE instance, LPCWSTR type, UINT id, const void* data, size_t size)
{
    UINT t;
    if (!data || !IntType(type, &t) || !ValidResource(t, data, size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The record is built before the lock is taken, so the copying holds up no other thread.
    auto r = MakeResource(instance, t, id, data, size);
    std::lock_guard lock(TheTable().lock);
    // Registering the same key again destroys the earlier record, along with any handle or pointer
    // taken from it.
    TheTable().entries[{instance, t, id}] = std::move(r);
    return TRUE;
}

PLATFORM_API BOOL PlatformRegisterString(HINSTANCE instance, UINT id, LPCWSTR text)
{
    if (!text) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string s(text);
    return PlatformRegisterResource(instance, RT_STRING, id, s.data(), s.size() * sizeof(WCHAR));
}

PLATFORM_API BOOL PlatformRegisterMenu(HINSTANCE instance, UINT id, const PLATFORM_MENU_ENTRY* entries, size_t count)
{
    if (!entries && count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // PlatformRegisterResource refuses null data, so an empty menu passes the address of this
    // placeholder with a size of 0, and nothing is read from it.
    static const PLATFORM_MENU_ENTRY none{};
    return PlatformRegisterResource(instance, RT_MENU, id, entries ? entries : &none,
                                    count * sizeof(PLATFORM_MENU_ENTRY));
}

PLATFORM_API void PlatformUnregisterResources(HINSTANCE instance)
{
    std::lock_guard lock(TheTable().lock);
    // Erasing an entry frees its record, so the module must be done with its handles, loaded data
    // and icons by now.
    std::erase_if(TheTable().entries, [&](const auto& e) { return std::get<0>(e.first) == instance; });
}

PLATFORM_API HRSRC FindResourceW(HINSTANCE instance, LPCWSTR name, LPCWSTR type)
{
    UINT t;
    if (!name || !IS_INTRESOURCE(name) || !IntType(type, &t)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard lock(TheTable().lock);
    Resource* r = FindLocked(instance, t, UINT(uintptr_t(name)));
    if (!r) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return reinterpret_cast<HRSRC>(r);
}

namespace {

// Looks for the handle among the live records by address and never dereferences it, so a handle
// whose record is gone can be turned down. The instance has to match too. The cost is a walk over
// the whole table.
Resource* LiveLocked(HINSTANCE instance, HRSRC handle)
{
    for (auto& [key, r] : TheTable().entries)
        if (reinterpret_cast<HRSRC>(r.get()) == handle && r->instance == instance) return r.get();
    return nullptr;
}

}  // namespace

PLATFORM_API HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource)
{
    std::lock_guard lock(TheTable().lock);
    Resource* r = LiveLocked(instance, resource);
    if (!r) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // An empty vector may have a null data(), which would look like a failure; a resource of size
    // 0 gets the address of this byte instead.
    static uint8_t empty = 0;
    return r->bytes.empty() ? HGLOBAL(&empty) : HGLOBAL(r->bytes.data());
}

// LoadResource already returns the address of the bytes, so there is nothing to lock or to unlock
// later.
PLATFORM_API LPVOID LockResource(HGLOBAL data) { return data; }

PLATFORM_API DWORD SizeofResource(HINSTANCE instance, HRSRC resource)
{
    std::lock_guard lock(TheTable().lock);
    Resource* r = LiveLocked(instance, resource);
    return r ? DWORD(r->bytes.size()) : 0;
}

PLATFORM_API int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int maxCount)
{
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(TheTable().lock);
    Resource* r = FindLocked(instance, 6, id);
    if (!r) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        // Leaves the caller an empty string even on failure, provided there is room for the
        // terminator.
        if (maxCount > 0) buffer[0] = 0;
        return 0;
    }
    int length = int(r->bytes.size() / sizeof(WCHAR));
    // Here buffer is really the address of a pointer variable. The pointer stored there leads into
    // the record, so the caller must rely on the returned length and on the resource staying
    // registered.
    if (maxCount == 0) {
        // The published form: a read-only pointer to the text (not terminated).
        *reinterpret_cast<const WCHAR**>(buffer) = reinterpret_cast<const WCHAR*>(r->bytes.data());
        return length;
    }
    std::u16string text(reinterpret_cast<const char16_t*>(r->bytes.data()), size_t(length));
    return CopyOut(text, buffer, maxCount);
}

PLATFORM_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name)
{
    if (!name || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard lock(TheTable().lock);
    UINT id = UINT(uintptr_t(name));
    Resource* r = FindLocked(instance, 3, id);
    // Type 3 wins when both types are registered under the same id.
    if (!r) r = FindLocked(instance, 14, id);
    if (!r) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // A resource icon is shared: the handle is its registered record.
    return reinterpret_cast<HICON>(r);
}

// Frees nothing, because an icon handle is the table's own record and other holders may share it.
PLATFORM_API BOOL DestroyIcon(HICON icon) { return icon ? TRUE : FALSE; }
