// Class keys in the registry and the walk over a module's class table.
#include <framework/registration.h>

#include <framework/module_state.h>
#include <platform/com.h>
#include <platform/modules.h>
#include <platform/text.h>

namespace framework {
namespace {

// Writes and removes the registry keys through which COM finds a module's classes, and lets
// filters register themselves with the filter mapper. RegisterAllClasses walks the table forward
// and writes a row's keys before RunFilterSetup, which creates the filter through COM and so
// depends on them. UnregisterAllClasses walks backward and swaps the two steps, because the filter
// must still be creatable while it unregisters. Both stop at the first failure and leave the rows
// already handled as they are.
constexpr DWORD kWorkChars = MAX_PATH;   // the registry string work buffer
constexpr WCHAR kThreadingBoth[] = u"Both";
constexpr WCHAR kInprocServer[] = u"InprocServer32";

// Strictly less leaves room for the terminating null: with a MAX_PATH of 260, 259 characters fit
// and 260 do not. Null does not fit either.
bool FitsWorkBuffer(const WCHAR* s) { return s && static_cast<DWORD>(lstrlenW(s)) < kWorkChars; }

// "CLSID\{...}" for clsid; the buffer holds 6 + 38 + 1 characters.
void ClassKeyPath(REFCLSID clsid, WCHAR (&path)[64])
{
    WCHAR text[CHARS_IN_GUID];
    StringFromGUID2(clsid, text, CHARS_IN_GUID);
    wsprintfW(path, u"CLSID\\%ls", text);
}

LONG SetStringValue(HKEY key, const WCHAR* name, const WCHAR* value)
{
    WCHAR work[kWorkChars];
    lstrcpynW(work, value, kWorkChars);
    // REG_SZ data is sized in bytes with its terminator: "Both" gives (4 + 1) * 2 = 10.
    DWORD bytes = static_cast<DWORD>((lstrlenW(work) + 1) * sizeof(WCHAR));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(work), bytes);
}

LONG CreateKey(HKEY parent, const WCHAR* name, HKEY* key)
{
    WCHAR noClass[1] = {0};
    DWORD disposition = 0;
    return RegCreateKeyExW(parent, name, 0, noClass, REG_OPTION_NON_VOLATILE, 0, nullptr, key, &disposition);
}

// Creates the row's filter through COM (from the keys just written) and lets
// it unregister and, when registering, register itself with the mapper.
HRESULT RunFilterSetup(const ClassTemplate& row, bool registering)
{
    // This fails when the thread already runs in another apartment mode, but COM is usable then.
    // Only a success, S_FALSE included, may be balanced by CoUninitialize.
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IAMovieSetup* setup = nullptr;
    HRESULT hr = CoCreateInstance(*row.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IAMovieSetup,
                                  reinterpret_cast<void**>(&setup));
    if (SUCCEEDED(hr)) {
        // Runs when registering too, so data from an earlier registration is removed before the
        // new data is written.
        hr = setup->Unregister();
        if (registering && SUCCEEDED(hr)) hr = setup->Register();
        setup->Release();
    } else if (hr == E_NOINTERFACE || hr == VFW_E_NEED_OWNER) {
        hr = S_OK;   // registered without mapper data
    }
    CoFreeUnusedLibraries();
    if (SUCCEEDED(init)) CoUninitialize();
    return hr;
}

}  // namespace

HRESULT RegisterClassKeys(REFCLSID clsid, const WCHAR* name, const WCHAR* path, const WCHAR* threading,
                          const WCHAR* serverKey)
{
    // Checked before a key is created, so SetStringValue never has to cut a value.
    if (!FitsWorkBuffer(name) || !FitsWorkBuffer(path) || !FitsWorkBuffer(threading) || !serverKey)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    WCHAR keyPath[64];
    ClassKeyPath(clsid, keyPath);
    HKEY classKey = nullptr;
    LONG err = CreateKey(HKEY_CLASSES_ROOT, keyPath, &classKey);
    if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
    HKEY serverKeyHandle = nullptr;
    err = SetStringValue(classKey, u"", name);
    // Each step runs only if the one before succeeded, so err keeps the first failure while both
    // handles are still closed below.
    if (err == ERROR_SUCCESS) err = CreateKey(classKey, serverKey, &serverKeyHandle);
    if (err == ERROR_SUCCESS) err = SetStringValue(serverKeyHandle, u"", path);
    if (err == ERROR_SUCCESS) err = SetStringValue(serverKeyHandle, u"ThreadingModel", threading);
    if (serverKeyHandle) RegCloseKey(serverKeyHandle);
    RegCloseKey(classKey);
    return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(err);
}

HRESULT DeleteKeyTree(HKEY parent, const WCHAR* name)
{
    // An empty name would open the parent itself, and the loop would then delete the parent's
    // subkeys.
    if (!name || !name[0]) return E_FAIL;
    HKEY key = nullptr;
    // A key that does not open counts as removed, so unregistering twice succeeds.
    if (RegOpenKeyExW(parent, name, 0, MAXIMUM_ALLOWED, &key) != ERROR_SUCCESS) return S_OK;
    WCHAR last[kWorkChars] = {0};
    for (;;) {
        WCHAR sub[kWorkChars];
        DWORD chars = kWorkChars;
        // The index stays 0 because each deletion moves the rest up: with A and B, A is listed and
        // deleted, then B is at 0, then the listing ends.
        if (RegEnumKeyExW(key, 0, sub, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // A subkey that survived its deletion would be listed forever.
        if (last[0] && lstrcmpiW(sub, last) == 0) break;
        DeleteKeyTree(key, sub);
        lstrcpynW(last, sub, kWorkChars);
    }
    RegCloseKey(key);
    // RegDeleteKeyW refuses a key that still has subkeys, hence the children go first.
    RegDeleteKeyW(parent, name);
    return S_OK;
}

HRESULT RemoveClassKeys(REFCLSID clsid)
{
    WCHAR keyPath[64];
    ClassKeyPath(clsid, keyPath);
    return DeleteKeyTree(HKEY_CLASSES_ROOT, keyPath);
}

HRESULT RegisterAllClasses(const ClassTable& table)
{
    WCHAR path[MAX_PATH];
    // A path that does not fit is cut and the buffer size returned, which the test for length >=
    // MAX_PATH catches.
    DWORD length = GetModuleFileNameW(ModuleHandle(), path, MAX_PATH);
    if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
    // A cut path would register a server that cannot be found.
    if (length >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    HRESULT hr = S_OK;
    for (int i = 0; i < table.count && SUCCEEDED(hr); ++i) {
        const ClassTemplate& row = table.rows[i];
        hr = RegisterClassKeys(*row.clsid, row.name, path, kThreadingBoth, kInprocServer);
        if (SUCCEEDED(hr) && row.create) hr = RunFilterSetup(row, true);
    }
    return hr;
}

HRESULT UnregisterAllClasses(const ClassTable& table)
{
    HRESULT hr = S_OK;
    for (int i = table.count - 1; i >= 0 && SUCCEEDED(hr); --i) {
        const ClassTemplate& row = table.rows[i];
        if (row.create) hr = RunFilterSetup(row, false);
        if (SUCCEEDED(hr)) hr = RemoveClassKeys(*row.clsid);
    }
    return hr;
}

}  // namespace framework
