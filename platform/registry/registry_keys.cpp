// The exported key calls: open, create, close, delete, enumerate, query, flush.
#include "platform/errors.h"
#include "platform/registry.h"
#include "registry/key_name.h"
#include "registry/registry_state.h"

#include <cstring>

using namespace platform::registry;

namespace {

// Follows path from key; every component must exist.
LONG Walk(Hive& hive, KeyPath& path, KeyId& key)
{
    std::u16string_view part;
    // Without a component there is no lookup to notice that the key is gone, so it is checked
    // here; a handle can outlive its key.
    if (path.Empty()) return hive.Exists(key);
    // key is both input and result: it moves down one level per component and ends on the last
    // one.
    while (path.Next(part))
        if (LONG e = hive.FindChild(key, part, key)) return e;
    return ERROR_SUCCESS;
}

void ClearFileTime(void* fileTime)
{
    if (fileTime) std::memset(fileTime, 0, 2 * sizeof(DWORD)); // FILETIME: no write times are kept
}

} // namespace

// Bad arguments are refused before RegistryCall, so they neither take the lock nor open the hive.
// ulOptions and samDesired are not looked at.
PLATFORM_API LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                PHKEY phkResult)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyPath path(lpSubKey);
    if (!path.Valid()) return ERROR_INVALID_PARAMETER;
    RegistryCall call;
    if (call.Error()) return call.Error();
    KeyId key;
    if (LONG e = call.Resolve(hKey, key)) return e;
    // Declared after call, so it is destroyed first and ends while the lock is still held. One
    // read transaction covers the whole walk.
    Hive::Transaction txn(call.hive(), Hive::Mode::Read);
    if (LONG e = txn.Begin()) return e;
    if (LONG e = Walk(call.hive(), path, key)) return e;
    // The handle is added after this, so a failure up to here leaves *phkResult null and no entry
    // in the table.
    if (LONG e = txn.Commit()) return e;
    *phkResult = call.handles().Add(key);
    return ERROR_SUCCESS;
}

// Follows the path like RegOpenKeyExW but adds the components it does not find, in a single
// transaction, so a failure halfway leaves no partial path.
PLATFORM_API LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                  DWORD dwOptions, REGSAM samDesired, void* lpSecurityAttributes,
                                  PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyPath path(lpSubKey);
    if (Reserved || !path.Valid()) return ERROR_INVALID_PARAMETER;
    RegistryCall call;
    if (call.Error()) return call.Error();
    KeyId key;
    if (LONG e = call.Resolve(hKey, key)) return e;

    Hive& hive = call.hive();
    Hive::Transaction txn(hive);
    if (LONG e = txn.Begin()) return e;
    bool created = false;
    std::u16string_view part;
    // An empty path opens the key itself: created stays false and lpClass is not used.
    if (path.Empty())
        if (LONG e = hive.Exists(key)) return e;
    while (path.Next(part)) {
        KeyId child;
        LONG e = hive.FindChild(key, part, child);
        // Overwritten on each turn, so the last component decides the disposition. With a present
        // and b missing, a\b gives false, then true: REG_CREATED_NEW_KEY.
        created = e == ERROR_FILE_NOT_FOUND;
        // Next has already taken part off the path, so AtEnd is true for the last component; that
        // key gets lpClass, the ones before it an empty class.
        if (created) e = hive.AddChild(key, part, path.AtEnd() ? NameOf(lpClass) : u"", child);
        if (e) return e;
        key = child;
    }
    if (LONG e = txn.Commit()) return e;

    *phkResult = call.handles().Add(key);
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

PLATFORM_API LONG RegCloseKey(HKEY hKey)
{
    // Closing needs the handle table alone, so a closed hive is not opened for it.
    RegistryCall call(false);
    KeyId key;
    if (LONG e = call.Resolve(hKey, key)) return e;
    (void)call.handles().Remove(hKey); // a predefined root is not in the table and stays open
    return ERROR_SUCCESS;
}

PLATFORM_API LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    KeyPath path(lpSubKey);
    // An empty path would name hKey itself; refusing it keeps a root from being deleted here.
    if (!path.Valid() || path.Empty()) return ERROR_INVALID_PARAMETER;
    RegistryCall call;
    if (call.Error()) return call.Error();
    KeyId key;
    if (LONG e = call.Resolve(hKey, key)) return e;

    Hive& hive = call.hive();
    Hive::Transaction txn(hive);
    if (LONG e = txn.Begin()) return e;
    if (LONG e = Walk(hive, path, key)) return e;
    if (LONG e = hive.DeleteTree(key)) return e; // the whole subtree, as on the device
    return txn.Commit();
}

PLATFORM_API LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                void* lpftLastWriteTime)
{
    if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    RegistryCall call;
    if (call.Error()) return call.Error();
    KeyId key;
    if (LONG e = call.Resolve(hKey, key)) return e;
    NameOut cls{lpClass, lpcchClass};
    LONG e = call.hive().ChildAt(key, dwIndex, NameOut{lpName, lpcchName}, lpClass ? &cls : nullptr);
    if (e == ERROR_SUCCESS) ClearFileTime(lpftLastWriteTime);
    return e;
}

PLATFORM_API LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                   LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                   LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                   LPDWORD lpcbSecurityDescriptor, void* lpftLastWriteTime)
{
    if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    RegistryCall call;
    if (call.Error()) return call.Error();
    KeyId key;
    if (LONG e = call.Resolve(hKey, key)) return e;
    Hive::KeyInfo info;
    Hive::Transaction txn(call.hive(), Hive::Mode::Read);
    if (LONG e = txn.Begin()) return e;
    if (LONG e = call.hive().Info(key, info)) return e;
    // The outputs are written after the commit, so an error up to here leaves them untouched.
    if (LONG e = txn.Commit()) return e;

    // Kept until the end, so the counts are filled in even when delivering the class fails.
    LONG result = ERROR_SUCCESS;
    if (lpClass)
        result = platform::registry::Deliver(NameOut{lpClass, lpcchClass}, info.cls);
    else if (lpcchClass)
        *lpcchClass = DWORD(info.cls.size());
    if (lpcSubKeys) *lpcSubKeys = info.subKeys;
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = info.maxSubKeyName;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = info.maxClass;
    if (lpcValues) *lpcValues = info.values;
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = info.maxValueName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = info.maxValueData;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    ClearFileTime(lpftLastWriteTime);
    return result;
}

PLATFORM_API LONG RegFlushKey(HKEY hKey)
{
    RegistryCall call;
    if (call.Error()) return call.Error();
    KeyId key;
    // The handle is checked but its key is not passed on: Flush takes no key and serves the hive
    // as a whole.
    if (LONG e = call.Resolve(hKey, key)) return e;
    return call.hive().Flush();
}

PLATFORM_API void PlatformRegistryClose()
{
    CloseRegistry();
}

PLATFORM_API void PlatformRegistrySetBusyTimeout(DWORD milliseconds)
{
    SetBusyTimeout(milliseconds);
}
