// The fault switch itself: each kind fails the armed call as the real call
// fails and leaves the calls around it alone; the count runs across the armed
// kinds; a fault fires once even with many threads; off means not counted;
// CORVANE_FAULT arms a whole program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <platform/com.h>
#include <platform/dshow.h>
#include <platform/fault_injection.h>
#include <platform/kernel.h>
#include <platform/registry.h>

extern char** environ;

namespace {

// Gives each test its own folder, file name and registry, and leaves the switch off afterwards so
// that no armed fault reaches the next test. Counts are not cleared here: tests that check them
// call PlatformFaultReset first.
class FaultSwitchTest : public ::testing::Test {
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-faults-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // Each byte becomes one UTF-16 unit, which is right for an ASCII path.
        path_ = std::u16string(dir_.begin(), dir_.end()) + u"/file.bin";
        setenv("CORVANE_REGISTRY", (dir_ + "/registry.db").c_str(), 1);   // never the user's hive
        // Comes after the variable is set, so that a registry left open under an earlier path is
        // not carried into this test.
        PlatformRegistryClose();
        com_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    void TearDown() override
    {
        // Goes first, so that the clean-up calls below cannot meet a fault that is still armed.
        PlatformFaultOff();
        // Only a successful CoInitializeEx may be balanced. com_ starts as E_FAIL, so a SetUp that
        // stopped early leads to no call here.
        if (SUCCEEDED(com_)) CoUninitialize();
        PlatformRegistryClose();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    HANDLE Open(DWORD access, DWORD disposition)
    {
        // Sharing both read and write lets the CreateFileW case open the file again while the
        // test's first handle is still open.
        return CreateFileW(path_.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, 0, nullptr);
    }

    std::string dir_;
    std::u16string path_;
    HRESULT com_ = E_FAIL;
};

// One call of a kind: true when it succeeded; on failure it checks that the
// failure is the real call's.
struct KindCase {
    // Put into the trace of a failed check, to tell which case of the loop it came from.
    const char* name;
    PlatformFaultKind kind;
    std::function<bool(FaultSwitchTest&)> call;
};

TEST_F(FaultSwitchTest, EachKindFailsTheArmedCallAsTheRealCallFails)
{
    // The file and the allocator are made before anything is armed, so that these calls cannot use
    // up a fault meant for a case.
    HANDLE file = Open(GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    IMemAllocator* allocator = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                               reinterpret_cast<void**>(&allocator)),
              S_OK);
    // Three buffers of 64 bytes, alignment 1, no prefix. The GetBuffer case releases each sample
    // it gets, so the pool does not run dry and the call has no reason to block.
    ALLOCATOR_PROPERTIES want{3, 64, 1, 0}, got{};
    ASSERT_EQ(allocator->SetProperties(&want, &got), S_OK);
    // Must follow SetProperties and precede GetBuffer, which fails on an allocator that is not
    // committed.
    ASSERT_EQ(allocator->Commit(), S_OK);

    const std::vector<KindCase> cases = {
        {"CoTaskMemAlloc", PLATFORM_FAULT_TASKMEM,
         [](FaultSwitchTest&) {
             void* p = CoTaskMemAlloc(16);
             // CoTaskMemFree accepts null, so the failed call needs no branch of its own.
             CoTaskMemFree(p);
             return p != nullptr;
         }},
        {"CreateFileW", PLATFORM_FAULT_CREATEFILE,
         [](FaultSwitchTest& t) {
             HANDLE h = t.Open(GENERIC_READ, OPEN_EXISTING);
             if (h != INVALID_HANDLE_VALUE) return CloseHandle(h) != FALSE;
             EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_OPEN_FILES));
             return false;
         }},
        {"WriteFile", PLATFORM_FAULT_WRITEFILE,
         [file](FaultSwitchTest&) {
             const DWORD before = GetFileSize(file, nullptr);
             // A value no 4-byte write can give, so the check for 0 below proves that the failed
             // call set it.
             DWORD written = 99;
             if (WriteFile(file, "data", 4, &written, nullptr)) return written == 4;
             EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
             EXPECT_EQ(written, 0u);
             EXPECT_EQ(GetFileSize(file, nullptr), before) << "a failed write writes nothing";
             return false;
         }},
        {"ReadFile", PLATFORM_FAULT_READFILE,
         [file](FaultSwitchTest&) {
             // Back to the start, so that each call finds 4 bytes to read and the failure check
             // can expect position 0.
             SetFilePointer(file, 0, nullptr, FILE_BEGIN);
             char buffer[4];
             DWORD read = 99;
             if (ReadFile(file, buffer, 4, &read, nullptr)) return read == 4;
             EXPECT_EQ(GetLastError(), DWORD(ERROR_READ_FAULT));
             EXPECT_EQ(read, 0u);
             EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 0u) << "a failed read moves nothing";
             return false;
         }},
        {"GetBuffer", PLATFORM_FAULT_GETBUFFER,
         [allocator](FaultSwitchTest&) {
             // A pointer that is not null, to show that the failed call clears it. It is not
             // followed: Release is called only after S_OK.
             IMediaSample* sample = reinterpret_cast<IMediaSample*>(1);
             const HRESULT hr = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
             if (hr == S_OK) return sample->Release(), true;
             EXPECT_EQ(hr, E_OUTOFMEMORY);
             EXPECT_EQ(sample, nullptr);
             return false;
         }},
    };
    // Written while nothing is armed. It gives the ReadFile case its 4 bytes whatever the order of
    // the cases.
    ASSERT_TRUE(WriteFile(file, "seed", 4, nullptr, nullptr));
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the counts left by the set-up and by the case before, so that the totals below
        // belong to this case alone.
        PlatformFaultReset();
        // The number is the position of the call to fail, from 1. With 2, the three calls below go
        // through, fail, go through, which makes 3 calls counted and 1 fault injected.
        ASSERT_TRUE(PlatformFaultArm(PLATFORM_FAULT_MASK(c.kind), 2));
        EXPECT_TRUE(c.call(*this));
        EXPECT_FALSE(c.call(*this));
        EXPECT_TRUE(c.call(*this)) << "a fault fires once";
        EXPECT_EQ(PlatformFaultCallCount(c.kind), 3u);
        EXPECT_EQ(PlatformFaultInjectedCount(), 1u);
    }
    PlatformFaultOff();
    allocator->Decommit();
    allocator->Release();
    CloseHandle(file);
}

TEST_F(FaultSwitchTest, AFailedReallocKeepsTheOldBlock)
{
    // Four bytes hold "abc" with its closing zero, so the block can be compared as a string later.
    auto* p = static_cast<char*>(CoTaskMemAlloc(4));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "abc", 4);
    // Taken after the allocation, so that p is in the number and losing or doubling a block in the
    // realloc would show.
    const long blocks = PlatformTaskMemBlockCount();
    PlatformFaultReset();
    ASSERT_TRUE(PlatformFaultArm(PLATFORM_FAULT_MASK(PLATFORM_FAULT_TASKMEM), 1));
    // Asks for 1 MiB, and the fault set for the first call refuses it. A null result leaves the
    // old block with the caller, which is why p is still read and freed below.
    EXPECT_EQ(CoTaskMemRealloc(p, 1 << 20), nullptr);
    EXPECT_STREQ(p, "abc");
    EXPECT_EQ(PlatformTaskMemBlockCount(), blocks);
    EXPECT_EQ(PlatformFaultCallCount(PLATFORM_FAULT_TASKMEM), 1u) << "realloc counts once";
    // A realloc of nothing is an alloc, counted once too.
    void* q = CoTaskMemRealloc(nullptr, 8);
    // The one fault was spent on the realloc above, so this second call goes through.
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(PlatformFaultCallCount(PLATFORM_FAULT_TASKMEM), 2u);
    CoTaskMemFree(q);
    CoTaskMemFree(p);
}

TEST_F(FaultSwitchTest, TheCountRunsAcrossTheArmedKindsOnly)
{
    HANDLE file = Open(GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    PlatformFaultReset();
    // Both kinds share one countdown: write, read, write makes the second write the third call,
    // although it is only the second of its own kind.
    ASSERT_TRUE(PlatformFaultArm(PLATFORM_FAULT_MASK(PLATFORM_FAULT_WRITEFILE) |
                                     PLATFORM_FAULT_MASK(PLATFORM_FAULT_READFILE),
                                 3));
    char buffer[4];
    EXPECT_TRUE(WriteFile(file, "ab", 2, nullptr, nullptr));   // 1
    CoTaskMemFree(CoTaskMemAlloc(8));                         // not armed: not in the count
    // The file position is at the end after the write, so this reads 0 bytes, which ReadFile
    // reports as success.
    EXPECT_TRUE(ReadFile(file, buffer, 4, nullptr, nullptr));  // 2
    EXPECT_FALSE(WriteFile(file, "cd", 2, nullptr, nullptr));  // 3
    EXPECT_TRUE(ReadFile(file, buffer, 4, nullptr, nullptr));
    // Counts are kept by kind and include the failed call. The allocation is counted too, although
    // its kind is not armed and did not move the countdown.
    EXPECT_EQ(PlatformFaultCallCount(PLATFORM_FAULT_WRITEFILE), 2u);
    EXPECT_EQ(PlatformFaultCallCount(PLATFORM_FAULT_READFILE), 2u);
    EXPECT_EQ(PlatformFaultCallCount(PLATFORM_FAULT_TASKMEM), 1u);

    // A bad handle fails as before and is not a point of failure.
    EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, "x", 1, nullptr, nullptr));
    // The handle is rejected with its usual error and the count stays at 2, so bad handles do not
    // shift which call a fault hits.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(PlatformFaultCallCount(PLATFORM_FAULT_WRITEFILE), 2u);

    // Disarmed, counting goes on; off, it stops.
    ASSERT_TRUE(PlatformFaultArm(PLATFORM_FAULT_MASK(PLATFORM_FAULT_WRITEFILE), 1));
    // The fault was set for the very next write, so the success below shows the disarming worked.
    // The count goes from 2 to 3, which also shows that arming does not clear it.
    PlatformFaultDisarm();
    EXPECT_TRUE(WriteFile(file, "ef", 2, nullptr, nullptr));
    EXPECT_EQ(PlatformFaultCallCount(PLATFORM_FAULT_WRITEFILE), 3u);
    PlatformFaultOff();
    EXPECT_TRUE(WriteFile(file, "gh", 2, nullptr, nullptr));
    EXPECT_EQ(PlatformFaultCallCount(PLATFORM_FAULT_WRITEFILE), 3u);

    // Three requests that must be refused: position 0, as positions start at 1; an empty set of
    // kinds; and the bit just past the last kind.
    EXPECT_FALSE(PlatformFaultArm(PLATFORM_FAULT_MASK(PLATFORM_FAULT_WRITEFILE), 0));
    EXPECT_FALSE(PlatformFaultArm(0, 1));
    EXPECT_FALSE(PlatformFaultArm(PLATFORM_FAULT_MASK(PLATFORM_FAULT_KIND_COUNT), 1));
    CloseHandle(file);
}

TEST_F(FaultSwitchTest, ManyThreadsSeeTheFaultExactlyOnce)
{
    // 8 threads with 2000 calls each make 16000 calls, and the fault is set for number 8000, in
    // the middle of the run.
    constexpr int kThreads = 8, kCalls = 2000;
    PlatformFaultReset();
    ASSERT_TRUE(PlatformFaultArm(PLATFORM_FAULT_MASK(PLATFORM_FAULT_TASKMEM), kThreads * kCalls / 2));
    // Atomic because any of the threads may be the one that gets the null.
    std::atomic<int> nulls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i) {
                void* p = CoTaskMemAlloc(8);
                if (!p) ++nulls;
                CoTaskMemFree(p);
            }
        });
    // The totals are final only when all threads have ended.
    for (std::thread& t : threads) t.join();
    // Exactly 1: a countdown not shared correctly between threads could skip the fault or fire it
    // twice.
    EXPECT_EQ(nulls.load(), 1);
    EXPECT_EQ(PlatformFaultInjectedCount(), 1u);
    // All 16000 calls must be there, so no increment was lost between threads.
    EXPECT_EQ(PlatformFaultCallCount(PLATFORM_FAULT_TASKMEM), DWORD(kThreads * kCalls));
}

// Runs this program again with the environment switch set; the child runs
// only the case below and checks what its first WriteFile does.
int RunChild(const char* fault, const char* expect)
{
    // env holds pointers into these two strings, so they have to live until the spawn has
    // returned.
    std::string faultVar = std::string("CORVANE_FAULT=") + fault;
    std::string expectVar = std::string("CORVANE_FAULT_EXPECT=") + expect;
    std::vector<char*> env;
    // The 13 characters compared are also the start of CORVANE_FAULT_EXPECT, so both variables are
    // dropped before the new values go in.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "CORVANE_FAULT", 13) != 0) env.push_back(*e);
    env.push_back(faultVar.data());
    env.push_back(expectVar.data());
    env.push_back(nullptr);
    // The link leads to the running test program, whatever folder or name it was started from.
    char program[] = "/proc/self/exe";
    // The full name selects a single test, so the child does not run the test that starts
    // children.
    char filter[] = "--gtest_filter=FaultSwitchTest.ChildOfTheEnvironmentSwitch";
    char* argv[] = {program, filter, nullptr};
    // The child's own report would only clutter ours: its exit status says it all.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &quiet, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&quiet);
    // -1 covers a child that did not start, could not be waited for or was ended by a signal. It
    // differs from a test program's 0 for passed and 1 for failed.
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FaultSwitchTest, TheEnvironmentSwitchArmsAWholeProgram)
{
    // A second guard against children starting children, should this test be run with the child's
    // variable set.
    if (std::getenv("CORVANE_FAULT_EXPECT")) GTEST_SKIP() << "in the child";
    // The child's first write is the first call of either kind, as the open before it belongs to
    // neither, so position 1 falls on that write.
    EXPECT_EQ(RunChild("readfile+writefile:1", "fail"), 0);
    // Here the open itself may take the fault; the child accepts that as well.
    EXPECT_EQ(RunChild("any:1", "fail"), 0);
    // A missing count, zero, a count that is no number, an unknown kind, no kind and a trailing
    // colon: each must leave the switch unarmed, so the child's write has to succeed.
    for (const char* bad : {"writefile", "writefile:0", "writefile:x", "paper:1", ":1", "writefile:1:"})
        EXPECT_EQ(RunChild(bad, "none"), 0) << bad;
}

TEST_F(FaultSwitchTest, ChildOfTheEnvironmentSwitch)
{
    const char* expect = std::getenv("CORVANE_FAULT_EXPECT");
    // In an ordinary run the variable is not set, and the test has nothing to check.
    if (!expect) GTEST_SKIP() << "run by TheEnvironmentSwitchArmsAWholeProgram";
    // No platform call has been made before: the calls below are the program's first.
    const bool armed = std::strcmp(expect, "fail") == 0;
    HANDLE file = Open(GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        // "any:1" fails the first call of any kind, which may be this open.
        EXPECT_TRUE(armed);
        // The open must fail with the same error as in the CreateFileW case above. There is no
        // file to write to, so the child ends here.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_OPEN_FILES));
        return;
    }
    const BOOL wrote = WriteFile(file, "x", 1, nullptr, nullptr);
    EXPECT_EQ(wrote, armed ? FALSE : TRUE);
    // Shows that the failed write came from the switch and not from the disk, and that an unarmed
    // run injected nothing.
    EXPECT_EQ(PlatformFaultInjectedCount(), armed ? 1u : 0u);
    CloseHandle(file);
}

}  // namespace
