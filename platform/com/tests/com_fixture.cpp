/*
 * Gives each test its own temporary folder for the registry file and the DllMain log, both chosen
 * through environment variables, and initialises COM on the test's thread. Teardown undoes this in
 * reverse, unloading servers while the log's folder still exists.
 */
#include "com_fixture.h"

#include <filesystem>
#include <fstream>
#include <platform/modules.h>
#include <platform/registry.h>
#include <sstream>
#include <stdlib.h>

void ComTest::SetUp()
{
    char pattern[] = "/tmp/com-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    setenv("CORVANE_REGISTRY", (folder_ + "/registry.db").c_str(), 1);
    setenv("TESTSERVER_LOG", (folder_ + "/dllmain.log").c_str(), 1);
    // Comes after setenv, so that the test does not go on with a registry opened under an earlier
    // path.
    PlatformRegistryClose();
    // S_OK and not S_FALSE: the previous test must have left no initialisation behind.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
}

void ComTest::TearDown()
{
    CoFreeUnusedLibraries();
    CoUninitialize();
    PlatformRegistryClose();
    unsetenv("TESTSERVER_LOG");
    std::filesystem::remove_all(folder_);
}

void ComTest::RegisterServer(REFCLSID clsid, const std::u16string& moduleName)
{
    WCHAR text[CHARS_IN_GUID];
    ASSERT_EQ(StringFromGUID2(clsid, text, CHARS_IN_GUID), CHARS_IN_GUID);
    const std::u16string path = u"CLSID\\" + std::u16string(text) + u"\\InprocServer32";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Includes the terminator: "testserver.dll" has 14 characters and is stored as 30 bytes.
    const auto bytes = static_cast<DWORD>((moduleName.size() + 1) * sizeof(WCHAR));
    EXPECT_EQ(RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(moduleName.c_str()), bytes),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string ComTest::DllMainLog() const
{
    std::ifstream in(folder_ + "/dllmain.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ComTest::ServerLoaded()
{
    return GetModuleHandleW(u"testserver.dll") != nullptr;
}

LONG ComTest::ServerLiveObjects()
{
    HMODULE module = GetModuleHandleW(u"testserver.dll");
    // -1 keeps "not loaded" apart from a loaded server with no live objects, which reports 0.
    if (!module) return -1;
    auto live =
        reinterpret_cast<TestServerLiveObjectsFunction>(GetProcAddressW(module, u"TestServerLiveObjects"));
    return live ? live() : -1;
}
