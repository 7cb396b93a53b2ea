// Seeding: a new hive runs every seeder once, in order, inside the transaction
// that makes it. Seeders stay added for the life of the process, so these tests
// have a program of their own.
#include "temp_hive.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace registry_test;

namespace {

// Lives in process memory, unlike the count in the hive: a seeder run by a forked child does not
// show in the parent's copy.
std::vector<std::string> g_ran; // the seeders that ran, in order
bool g_failSecond = false;

// Sets the default value of .mp4, which the tests look up to see that seeding took place.
LONG WriteDeviceImage()
{
    g_ran.push_back("image");
    HKEY key = CreateKey(HKEY_CLASSES_ROOT, u".mp4");
    LONG e = SetString(key, u"", u"Splitter");
    RegCloseKey(key);
    return e;
}

// Notes its run before looking at the flag, so it appears in g_ran either way. When told to fail,
// it first creates a key, so that there is something to undo.
LONG FailHalfway()
{
    g_ran.push_back("failing");
    if (!g_failSecond) return ERROR_SUCCESS;
    RegCloseKey(CreateKey(HKEY_CLASSES_ROOT, u"half\\written"));
    return ERROR_ACCESS_DENIED;
}

// Counts, in the hive itself, how many times the hive was seeded.
LONG CountSeedings()
{
    g_ran.push_back("count");
    HKEY key = CreateKey(HKEY_LOCAL_MACHINE, u"Seed");
    // A new hive has no Count, so count stays 0 and 1 is stored. Seeding the same hive again would
    // store 2.
    DWORD count = 0, size = 4;
    RegQueryValueExW(key, u"Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size);
    ++count;
    LONG e = RegSetValueExW(key, u"Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&count), 4);
    RegCloseKey(key);
    return e;
}

// Gives 0 when the Seed key is missing. As the first call on a new hive, its open is also what
// sets off the seeding.
DWORD SeedCount()
{
    HKEY key = nullptr;
    DWORD count = 0, size = 4;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Seed", 0, 0, &key) != ERROR_SUCCESS) return 0;
    RegQueryValueExW(key, u"Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size);
    RegCloseKey(key);
    return count;
}

class RegistrySeed : public TempHive {
protected:
    // Runs once for the suite. In SetUp the seeders would be added again for each test and g_ran
    // would grow longer than expected. The order here is the order the first test checks.
    static void SetUpTestSuite()
    {
        PlatformRegistryAddSeeder(WriteDeviceImage);
        PlatformRegistryAddSeeder(FailHalfway);
        PlatformRegistryAddSeeder(CountSeedings);
        PlatformRegistryAddSeeder(nullptr); // ignored
    }
    void SetUp() override
    {
        TempHive::SetUp();
        // The hive is made by the first registry call of the test body, so clearing here loses no
        // run that a test counts.
        g_ran.clear();
        g_failSecond = false;
    }
};

TEST_F(RegistrySeed, ANewHiveIsSeededOnceInOrder)
{
    char16_t text[32];
    EXPECT_EQ(RegistryGetString(HKEY_CLASSES_ROOT, u".MP4", u"", text, 32), S_OK);
    EXPECT_EQ(std::u16string(text), u"Splitter");
    EXPECT_EQ(g_ran, (std::vector<std::string>{"image", "failing", "count"}));

    // SeedCount opens the same file again; g_ran staying at 3 shows that no seeder ran.
    Reopen();
    EXPECT_EQ(SeedCount(), 1u);
    EXPECT_EQ(g_ran.size(), 3u) << "an existing hive is not seeded again";

    // A different file is a new hive: its own count starts at 1, while g_ran goes from 3 to 6.
    UseHive("second.db");
    EXPECT_EQ(SeedCount(), 1u);
    EXPECT_EQ(g_ran.size(), 6u) << "another new hive is";
}

TEST_F(RegistrySeed, AFailingSeederLosesOnlyItsOwnChanges)
{
    g_failSecond = true;
    // Capture has to start before KeyExists, the call that makes the hive and runs the seeders.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u".mp4"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" failed with error"), std::string::npos);
    // The key made before the error is gone, while .mp4 from the seeder before and the count from
    // the seeder after remain.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"half"));
    EXPECT_EQ(SeedCount(), 1u);
}

TEST_F(RegistrySeed, ProcessesMeetingANewHiveSeedItOnce)
{
    constexpr int kProcesses = 6;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            char byte;
            close(go[1]);
            // read returns 0 only when no write end is left open, so every child closes its own
            // copy and the parent closes the last one after the final fork.
            if (read(go[0], &byte, 1) != 0) _exit(3); // all start when the pipe closes
            // Whichever process makes the hive, the others must find it complete: a child that
            // opened it before .mp4 was written would exit with 1.
            _exit(KeyExists(HKEY_CLASSES_ROOT, u".mp4") ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(SeedCount(), 1u);
    EXPECT_TRUE(g_ran.empty()) << "the parent found the hive made";
}

} // namespace
