// The device image's stock filters, written into every new registry hive:
// the registration of stockfilters.dll (its COM classes and its filters in
// the filter mapper, by its own DllRegisterServer) and the media file
// extensions of the open dialog mapped to its splitter (the layout of
// dshow/extension_map.h).
//
// Compiled into libplatform, whose registry runs it once per new hive (see
// registry/seed.h) on the thread that made the hive. The module is found as
// any other: beside the program or through CORVANE_LIBRARY_PATH. A process
// without it (a test of the registry alone) still gets a hive, with the
// extension map and without the filters, and nothing is printed.
// CORVANE_DEVICE_IMAGE=off makes new hives without the image.
#include "dshow/extension_map.h"
#include "kernel/settings.h"
#include "registry/seed.h"

#include <platform/com.h>
#include <platform/errors.h>
#include <platform/kernel.h>
#include <platform/registry.h>
#include <string>

namespace {

// The extensions of the open dialog's "Media Files" entry.
const WCHAR* const kExtensions[] = {u".avi", u".wmv", u".3gp", u".mpg", u".mp4",
                                    u".m4v", u".mp3", u".wav", u".wma"};

void RegisterStockFilters()
{
    HMODULE module = LoadLibraryW(u"stockfilters.dll");
    if (!module) return;
    using RegisterServer = HRESULT(STDMETHODCALLTYPE*)();
    auto registerServer = reinterpret_cast<RegisterServer>(GetProcAddressW(module, u"DllRegisterServer"));
    if (registerServer) registerServer(); // a failure leaves the filters out, not the hive
    // The module stays loaded: the media libraries it links keep process-wide
    // state that unloading would strand, and the graph will load it again soon.
}

LONG MapExtension(const WCHAR* extension, const WCHAR* source)
{
    std::u16string path = std::u16string(platform::dshow::kExtensionsKey) + u"\\" + extension;
    HKEY key = nullptr;
    LONG e = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, 0, nullptr,
                             &key, nullptr);
    if (e != ERROR_SUCCESS) return e;
    DWORD bytes = DWORD((std::char_traits<WCHAR>::length(source) + 1) * sizeof(WCHAR));
    e = RegSetValueExW(key, platform::dshow::kSourceFilterValue, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(source), bytes);
    RegCloseKey(key);
    return e;
}

LONG SeedStockFilters()
{
    // Tests that need a hive holding only what they write turn the image off.
    if (platform::Setting("DEVICE_IMAGE") == "off") return ERROR_SUCCESS;
    RegisterStockFilters();
    WCHAR splitter[CHARS_IN_GUID];
    StringFromGUID2(CLSID_StockSplitter, splitter, CHARS_IN_GUID);
    for (const WCHAR* extension : kExtensions)
        if (LONG e = MapExtension(extension, splitter)) return e;
    return ERROR_SUCCESS;
}

[[maybe_unused]] const bool kSeederAdded = (platform::registry::AddSeeder(&SeedStockFilters), true);

} // namespace
