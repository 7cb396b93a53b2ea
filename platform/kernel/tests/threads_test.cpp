// Threads: start, identity, waiting for the end, exit codes, and the count of
// live threads.
#include "kernel_test_support.h"

#include <atomic>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kernel_test::KernelTest;

// Checks the platform's thread calls, and file calls made while their handle is being closed.
// Tests that need a live thread start WaitThenReturn on a Job, which holds the thread at an event
// until the test sets it, so the test decides when the thread may end. The live-thread count is
// compared with a baseline taken at the start of the test. The closing test uses std::thread
// workers and compares their tally with the file's size.
class Threads : public KernelTest {};

// The event is manual-reset and starts unset, so a SetEvent that comes before the thread's wait is
// not lost. The thread holds a plain pointer, so a Job must outlive it.
struct Job {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD seen_id = 0;
    ~Job() { CloseHandle(go); }
};

DWORD WaitThenReturn(LPVOID parameter)
{
    auto* job = static_cast<Job*>(parameter);
    job->seen_id = GetCurrentThreadId();
    WaitForSingleObject(job->go, INFINITE);
    return 42;
}

TEST_F(Threads, HandleIsSignalledWhenTheRoutineReturns)
{
    DWORD threads_at_start = PlatformThreadCount();
    Job job;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitThenReturn, &job, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(PlatformThreadCount(), threads_at_start + 1);

    DWORD code = 0;
    EXPECT_EQ(WaitForSingleObject(thread, 30), WAIT_TIMEOUT);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    SetEvent(job.go);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0); // stays signalled
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    // Reading seen_id needs no lock here, because the thread wrote it before it ended and the wait
    // above has seen that end.
    EXPECT_EQ(job.seen_id, id);
    EXPECT_NE(id, GetCurrentThreadId());
    // There is no polling here: the count must already have dropped by the time the handle is
    // signalled.
    EXPECT_EQ(PlatformThreadCount(), threads_at_start);
    EXPECT_FALSE(GetExitCodeThread(thread, nullptr));
    CloseHandle(thread);
}

TEST_F(Threads, ThreadRunsOnAfterItsHandleIsClosed)
{
    DWORD threads_at_start = PlatformThreadCount();
    Job job;
    HANDLE thread = CreateThread(nullptr, 64 * 1024, WaitThenReturn, &job, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    CloseHandle(thread);
    EXPECT_EQ(PlatformThreadCount(), threads_at_start + 1);
    SetEvent(job.go);
    // With the handle closed there is nothing to wait on, so the count is polled, 500 times 10 ms
    // or about 5 seconds at most. This also keeps job in scope while the thread may still use it.
    for (int i = 0; i < 500 && PlatformThreadCount() != threads_at_start; ++i)
        Sleep(10);
    EXPECT_EQ(PlatformThreadCount(), threads_at_start);
}

TEST_F(Threads, WaitForAnyOfSeveralThreads)
{
    Job slow, fast;
    HANDLE threads[2] = {CreateThread(nullptr, 0, WaitThenReturn, &slow, 0, nullptr),
                         CreateThread(nullptr, 0, WaitThenReturn, &fast, 0, nullptr)};
    SetEvent(fast.go);
    // Only index 1 can satisfy this wait, since slow is still held at its event.
    EXPECT_EQ(WaitForMultipleObjects(2, threads, FALSE, 5000), WAIT_OBJECT_0 + 1);
    SetEvent(slow.go);
    EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, 5000), WAIT_OBJECT_0);
    for (HANDLE t : threads)
        CloseHandle(t);
}

TEST_F(Threads, RefusedStarts)
{
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    Job job;
    EXPECT_EQ(CreateThread(nullptr, 0, WaitThenReturn, &job, CREATE_SUSPENDED, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
}

TEST_F(Threads, ProcessAndThreadIdentity)
{
    EXPECT_EQ(GetCurrentProcessId(), DWORD(getpid()));
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
    DWORD other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, GetCurrentThreadId());
}

// The iterator's own descriptor may be counted too, but equally in both calls, so comparing two
// results is still exact.
size_t OpenDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Writers and readers race a CloseHandle of their file, round after round: each
// call either works or fails with ERROR_INVALID_HANDLE, every call begun after
// CloseHandle returned fails, the file holds exactly the bytes reported
// written, and the descriptor is closed once the last call is out.
TEST_F(Threads, CallsRacingCloseHandleWorkOrFailCleanly)
{
    kernel_test::TempFolder folder;
    const size_t descriptors = OpenDescriptors();
    constexpr int kRounds = 100, kWriters = 3;
    for (int round = 0; round < kRounds; ++round) {
        const std::u16string path = folder.WidePath("race" + std::to_string(round));
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        std::atomic<bool> closed{false};
        std::atomic<int> started{0}, wrong{0};
        std::atomic<long> written{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kWriters; ++t) {
            threads.emplace_back([&, t] {
                char data[64] = {};
                for (int call = 0;; ++call) {
                    // Loaded before the call: a later load could blame a call that had begun
                    // before the close.
                    const bool after = closed.load();
                    DWORD done = 0;
                    // Worker 0 writes on even calls and reads on odd ones; the others only write.
                    // Bytes read are therefore kept out of written below.
                    BOOL ok = (t == 0 && call % 2) ? ReadFile(file, data, sizeof data, &done, nullptr)
                                                   : WriteFile(file, data, sizeof data, &done, nullptr);
                    ++started;
                    if (ok) {
                        if (after) ++wrong;
                        if (t != 0 || call % 2 == 0) written += long(done);
                        continue;
                    }
                    if (GetLastError() != ERROR_INVALID_HANDLE) ++wrong;
                    return;
                }
            });
        }
        // Varies how far the workers get before the close: none need have called in round 0, while
        // round 3 waits for 2 * 3 * 3 = 18 finished calls.
        while (started.load() < 2 * kWriters * (round % 4))
            std::this_thread::yield();
        ASSERT_TRUE(CloseHandle(file));
        closed = true;
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(wrong.load(), 0) << "round " << round;
        EXPECT_EQ(long(std::filesystem::file_size(folder.Path("race" + std::to_string(round)))), written.load());
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

} // namespace
