// A process that cannot find stockfilters.dll (the test runs with a library
// path that holds nothing) still gets a new hive: with the extension map,
// without the filters, and without a word on stderr.
#include "stock_clsids.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <platform/com.h>
#include <platform/registry.h>

namespace {

bool KeyExists(const std::u16string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

TEST(DeviceImageWithoutModuleTest, TheHiveIsMadeQuietlyWithTheExtensionMapAndNoFilters)
{
    char pattern[] = "/tmp/stockfilters-nomodule-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    setenv("CORVANE_REGISTRY", (folder + "/registry.db").c_str(), 1);
    setenv("CORVANE_LIBRARY_PATH", folder.c_str(), 1); // holds no module
    PlatformRegistryClose();

    ::testing::internal::CaptureStderr();
    bool mapped = KeyExists(std::u16string(platform::dshow::kExtensionsKey) + u"\\.mp4");
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(mapped);
    EXPECT_EQ(said, "");

    WCHAR clsid[CHARS_IN_GUID];
    StringFromGUID2(CLSID_StockSplitter, clsid, CHARS_IN_GUID);
    EXPECT_FALSE(KeyExists(u"CLSID\\" + std::u16string(clsid)));

    PlatformRegistryClose();
    std::filesystem::remove_all(folder);
}

} // namespace
