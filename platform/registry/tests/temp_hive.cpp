/*
 * Gives each test a registry hive in a folder of its own and wraps the registry calls that tests
 * repeat. SetUp makes the folder and names a file in it through CORVANE_REGISTRY; closing the
 * current hive then makes the next registry call open that file. TearDown closes the hive before
 * removing the folder. The helpers share no state, and a handle from CreateKey is the caller's to
 * close.
 */
#include "temp_hive.h"

#include <cstdlib>
#include <filesystem>

namespace registry_test {

void TempHive::SetUp()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-registry-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    UseHive("registry.db");
}

void TempHive::TearDown()
{
    PlatformRegistryClose();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void TempHive::UseHive(const std::string& name)
{
    path_ = dir_ + "/" + name;
    setenv("CORVANE_REGISTRY", path_.c_str(), 1);
    PlatformRegistryClose();
}

HKEY CreateKey(HKEY root, const char16_t* path)
{
    HKEY key = nullptr;
    LONG e = RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                             nullptr);
    EXPECT_EQ(e, ERROR_SUCCESS) << Narrow(path);
    return key;
}

LONG SetString(HKEY key, const char16_t* name, std::u16string_view text)
{
    std::u16string data(text);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          DWORD((data.size() + 1) * sizeof(char16_t)));
}

std::u16string GetString(HKEY key, const char16_t* name)
{
    char16_t buffer[512] = {};
    DWORD type = 0, size = sizeof(buffer) - sizeof(char16_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return {};
    std::u16string text(buffer, size / sizeof(char16_t));
    // Text stored with or without a terminator reads back the same.
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return text;
}

std::vector<std::u16string> SubKeys(HKEY key)
{
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        DWORD length = 256;
        // Any error ends the list, not only the end of the keys.
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

bool KeyExists(HKEY root, const char16_t* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, 0, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::string Narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

} // namespace registry_test
