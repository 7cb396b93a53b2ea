// The registry: one hive of keys and typed values, kept in an SQLite database.
//
// Open a key under one of the predefined roots with RegOpenKeyExW or
// RegCreateKeyExW, read and write its values, close it with RegCloseKey. Every
// call returns a Win32 error code (ERROR_SUCCESS on success). Key and value
// names are compared without regard to ASCII case and keep the case they were
// created with. Access masks are accepted and not enforced, as on the device
// (0 is a valid mask). RegDeleteKeyW removes the whole subtree, as on the device.
// The hive file is named by the setting CORVANE_REGISTRY, else
// $XDG_DATA_HOME/corvane/registry.db, else ~/.local/share/corvane/registry.db;
// it is opened on the first call. All functions are safe from any thread; a
// handle belongs to its caller until RegCloseKey and may be used on any thread.
// A hive file that is damaged or not a hive fails every call with ERROR_BADDB,
// one that cannot be opened with ERROR_CANTOPEN, one locked by another process
// past a few seconds with ERROR_BUSY; each is described once on stderr, and the
// file is never replaced.
#pragma once

#include "platform/types.h"

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

using REGSAM = DWORD;
using PHKEY = HKEY*;

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003F
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000
#endif

#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

PLATFORM_API LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                PHKEY phkResult);
PLATFORM_API LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                  DWORD dwOptions, REGSAM samDesired, void* lpSecurityAttributes,
                                  PHKEY phkResult, LPDWORD lpdwDisposition);
PLATFORM_API LONG RegCloseKey(HKEY hKey);
PLATFORM_API LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                   LPBYTE lpData, LPDWORD lpcbData);
PLATFORM_API LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                 const BYTE* lpData, DWORD cbData);
PLATFORM_API LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
PLATFORM_API LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// lpcchName is in characters: in, the buffer size with room for the terminator;
// out, the length without it.
PLATFORM_API LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                void* lpftLastWriteTime);
PLATFORM_API LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
PLATFORM_API LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                   LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                   LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                   LPDWORD lpcbSecurityDescriptor, void* lpftLastWriteTime);
PLATFORM_API LONG RegFlushKey(HKEY hKey);

// The shell's helper: reads a string value (REG_SZ or REG_EXPAND_SZ) of
// hKey\subkey into buffer (cchBuffer characters, always terminated on success).
// Returns S_OK, HRESULT_FROM_WIN32 of the registry error (ERROR_MORE_DATA when
// the string does not fit), or E_INVALIDARG for a value that is not a string or
// a missing buffer. On failure the buffer holds the empty string.
PLATFORM_API HRESULT RegistryGetString(HKEY hKey, LPCWSTR subkey, LPCWSTR valueName, LPWSTR buffer,
                                       UINT cchBuffer);

// Extension: adds a function that writes the device image into a new hive. It
// runs once, when a call finds the hive file new, on that thread, inside the
// transaction that creates the hive (it may call any Reg* function but must not
// wait for another thread that uses the registry). Seeders run in the order
// added; one that fails has its changes rolled back and is reported on stderr.
// The function must stay loaded for the life of the process.
PLATFORM_API void PlatformRegistryAddSeeder(LONG (*seeder)());

// Extension for tests: how long a call waits for a hive that another process
// holds locked before it fails with ERROR_BUSY (default 5000 ms).
PLATFORM_API void PlatformRegistrySetBusyTimeout(DWORD milliseconds);

// Extension: closes the current hive (open handles become stale), so that the
// next registry call opens the hive that CORVANE_REGISTRY names then.
PLATFORM_API void PlatformRegistryClose();
