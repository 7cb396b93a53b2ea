// The exported value calls: query, set, delete, enumerate, and the shell's
// RegistryGetString.
#include "platform/errors.h"
#include "platform/registry.h"
#include "registry/key_name.h"
#include "registry/registry_state.h"

using namespace platform::registry;

namespace {

bool IsString(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Data that its own type would read past: a DWORD that is not 4 bytes, or a
// string that ends in half a character. Refused rather than stored.
bool SizeFitsType(DWORD type, DWORD size)
{
    if (type == REG_DWORD) return size == sizeof(DWORD);
    // Zero bytes pass too, and no terminator is asked for; RegistryGetString adds one when it is
    // missing.
    if (IsString(type)) return size % sizeof(WCHAR) == 0;
    return true;
}

} // namespace

PLATFORM_API LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                   LPBYTE lpData, LPDWORD lpcbData)
{
    ValueOut out{lpType, lpData, lpcbData};
    if (lpReserved || !IsValid(out)) return ERROR_INVALID_PARAMETER;
    RegistryCall call;
    if (call.Error()) return call.Error();
    KeyId key;
    if (LONG e = call.Resolve(hKey, key)) return e;
    return call.hive().ReadValue(key, NameOf(lpValueName), out);
}

PLATFORM_API LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                 const BYTE* lpData, DWORD cbData)
{
    std::u16string_view name = NameOf(lpValueName);
    // Null data is accepted with a size of 0, which stores an empty value.
    if (Reserved || (!lpData && cbData) || name.size() > kMaxValueNameLength || !SizeFitsType(dwType, cbData))
        return ERROR_INVALID_PARAMETER;
    RegistryCall call;
    if (call.Error()) return call.Error();
    KeyId key;
    if (LONG e = call.Resolve(hKey, key)) return e;
    return call.hive().WriteValue(key, name, dwType, lpData, cbData);
}

PLATFORM_API LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    RegistryCall call;
    if (call.Error()) return call.Error();
    KeyId key;
    if (LONG e = call.Resolve(hKey, key)) return e;
    // A null name means the empty name, as it does for query and set.
    return call.hive().DeleteValue(key, NameOf(lpValueName));
}

PLATFORM_API LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    ValueOut out{lpType, lpData, lpcbData};
    if (!lpValueName || !lpcchValueName || lpReserved || !IsValid(out)) return ERROR_INVALID_PARAMETER;
    RegistryCall call;
    if (call.Error()) return call.Error();
    KeyId key;
    if (LONG e = call.Resolve(hKey, key)) return e;
    return call.hive().ValueAt(key, dwIndex, NameOut{lpValueName, lpcchValueName}, out);
}

// Built on the exported calls, each with its own RegistryCall, so outside a seeder the lock is
// free between them. Once the buffer has passed the first check, a failure leaves an empty string
// in it.
PLATFORM_API HRESULT RegistryGetString(HKEY hKey, LPCWSTR subkey, LPCWSTR valueName, LPWSTR buffer,
                                       UINT cchBuffer)
{
    if (!buffer || cchBuffer == 0) return E_INVALIDARG;
    buffer[0] = u'\0';
    HKEY key = hKey;
    if (subkey && *subkey)
        if (LONG e = RegOpenKeyExW(hKey, subkey, 0, KEY_QUERY_VALUE, &key)) return HRESULT_FROM_WIN32(e);

    DWORD type = REG_NONE;
    // 0x7FFFFFFF characters make 0xFFFFFFFE bytes, the largest even count in a DWORD; 0x80000000
    // would make 0x100000000 and be cut to 0.
    DWORD room = cchBuffer > 0x7FFFFFFFu ? 0xFFFFFFFEu : DWORD(cchBuffer * sizeof(WCHAR));
    LONG e = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &room);
    // Without a subkey, key is still the caller's handle, which must stay open.
    if (key != hKey) RegCloseKey(key);

    HRESULT hr = S_OK;
    if (e == ERROR_SUCCESS || e == ERROR_MORE_DATA) {
        // The type is checked before the size error, so a large REG_BINARY value gives
        // E_INVALIDARG and not ERROR_MORE_DATA.
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            hr = E_INVALIDARG;
        else if (e == ERROR_MORE_DATA)
            hr = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    } else {
        hr = HRESULT_FROM_WIN32(e);
    }
    if (SUCCEEDED(hr)) {
        // The stored string need not end in a terminator; the caller's must.
        size_t length = room / sizeof(WCHAR);
        // With cchBuffer 4, a stored abc without terminator is 6 bytes: length 3, and buffer[3]
        // takes the terminator. A stored abcd fills all 4, leaves no room and ends in
        // ERROR_MORE_DATA.
        if (length > 0 && buffer[length - 1] == u'\0') return S_OK;
        if (length < cchBuffer) {
            buffer[length] = u'\0';
            return S_OK;
        }
        hr = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    }
    // The query may have filled the buffer before the failure was found, so it is emptied again.
    buffer[0] = u'\0';
    return hr;
}
