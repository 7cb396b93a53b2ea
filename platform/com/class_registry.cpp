/*
 * Finds the module that serves a class by formatting the CLSID into a registry path, opening that
 * key read-only and taking its default value as text. A missing key and an unusable value both end
 * in REGDB_E_CLASSNOTREG, so callers cannot tell them apart.
 */
#include "com/class_registry.h"

#include "platform/registry.h"

namespace platform::com {
namespace {

// Reads the default value of an open key as a string.
bool ReadDefaultString(HKEY key, std::u16string& text)
{
    std::u16string buffer(MAX_PATH, u'\0');
    // The first try offers MAX_PATH characters, the second the size the registry reported. A value
    // that has grown again in between counts as unreadable.
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD type = 0;
        DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(WCHAR));
        const LONG result =
            RegQueryValueExW(key, u"", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
        if (result == ERROR_MORE_DATA) {
            buffer.assign(bytes / sizeof(WCHAR) + 1, u'\0');
            continue;
        }
        if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
        buffer.resize(bytes / sizeof(WCHAR));
        // Stored strings may carry terminators; left in, they would make equal names differ as
        // cache keys.
        while (!buffer.empty() && buffer.back() == 0)
            buffer.pop_back();
        text = std::move(buffer);
        return !text.empty();
    }
    return false;
}

} // namespace

HRESULT FindInprocServer(REFCLSID clsid, std::u16string& moduleName)
{
    WCHAR text[CHARS_IN_GUID];
    StringFromGUID2(clsid, text, CHARS_IN_GUID);
    const std::u16string path = u"CLSID\\" + std::u16string(text) + u"\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    const bool found = ReadDefaultString(key, moduleName);
    RegCloseKey(key);
    return found ? S_OK : REGDB_E_CLASSNOTREG;
}

} // namespace platform::com
