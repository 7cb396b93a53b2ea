// Threads: start, identity, waiting for the end, exit codes, and the count of
// live threads.
#include "kernel_test_support.h"

#include <thread>
#include <unistd.h>

namespace {

using kernel_test::KernelTest;

class Threads : public KernelTest {};

// What a test shares with a thread it starts. The job lives on the test's stack, so the thread
// must be done with it before the test returns. The event is manual-reset, so setting it works
// whether or not the thread has reached its wait.
struct Job {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD seen_id = 0;
    ~Job() { CloseHandle(go); }
};

// Stays alive until the test sets go, which lets the test look at a thread that is certainly still
// running.
DWORD WaitThenReturn(LPVOID parameter)
{
    auto* job = static_cast<Job*>(parameter);
    job->seen_id = GetCurrentThreadId();
    WaitForSingleObject(job->go, INFINITE);
    return 42;
}

TEST_F(Threads, HandleIsSignalledWhenTheRoutineReturns)
{
    // Counts are compared with this start value, so threads that were already running do not
    // matter.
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
    // Safe to read now: the wait above has shown that the thread has ended, and it wrote seen_id
    // before that.
    EXPECT_EQ(job.seen_id, id);
    EXPECT_NE(id, GetCurrentThreadId());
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
    // With the handle closed there is nothing to wait on, so the thread count is polled for up to
    // 500 * 10 ms. Its fall also shows that the thread no longer needs job.
    for (int i = 0; i < 500 && PlatformThreadCount() != threads_at_start; ++i)
        Sleep(10);
    EXPECT_EQ(PlatformThreadCount(), threads_at_start);
}

TEST_F(Threads, WaitForAnyOfSeveralThreads)
{
    Job slow, fast;
    HANDLE threads[2] = {CreateThread(nullptr, 0, WaitThenReturn, &slow, 0, nullptr),
                         CreateThread(nullptr, 0, WaitThenReturn, &fast, 0, nullptr)};
    // Only the second thread may end, so index 1 is the one possible answer while slow still
    // blocks.
    SetEvent(fast.go);
    EXPECT_EQ(WaitForMultipleObjects(2, threads, FALSE, 5000), WAIT_OBJECT_0 + 1);
    SetEvent(slow.go);
    // Waits for both, so neither job is destroyed while its thread still uses it.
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
    // A thread that CreateThread did not start must have an id of its own as well.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, GetCurrentThreadId());
}

} // namespace
