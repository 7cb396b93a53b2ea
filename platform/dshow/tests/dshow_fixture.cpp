/*
 * Builds a test's surroundings in a fixed order: the registry folder and its environment variable,
 * then COM, then the task-memory baseline. Teardown goes back the other way.
 */
#include "dshow_fixture.h"

#include <filesystem>
#include <platform/registry.h>
#include <stdlib.h>

void DShowTest::SetUp()
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    taskBlocks_ = PlatformTaskMemBlockCount();
}

void DShowTest::TearDown()
{
    EXPECT_EQ(PlatformTaskMemBlockCount(), taskBlocks_) << "task memory left over";
    CoUninitialize();
}

void HiveTest::SetUp()
{
    char pattern[] = "/tmp/dshow-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    setenv("CORVANE_REGISTRY", (folder_ + "/registry.db").c_str(), 1);
    // Closed so that the next registry call opens the path just set.
    PlatformRegistryClose();
    DShowTest::SetUp();
}

void HiveTest::TearDown()
{
    DShowTest::TearDown();
    PlatformRegistryClose();
    std::filesystem::remove_all(folder_);
}

std::u16string GuidString(REFGUID guid)
{
    WCHAR text[CHARS_IN_GUID];
    StringFromGUID2(guid, text, CHARS_IN_GUID);
    return text;
}
