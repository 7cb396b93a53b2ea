// Events, semaphores, waits for several objects, critical sections,
// interlocked operations and the clocks.
#include "kernel_test_support.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

using kernel_test::KernelTest;

// Adds nothing to the base but the suite's name; the handle-leak check applies to each test here.
class Sync : public KernelTest {};

// Polls until the condition holds, or a minute has passed: generous, since a
// loaded machine is slow; a passing test never waits so long.
template <class Condition> bool Eventually(Condition condition)
{
    // The difference is unsigned, so it stays right when the tick count wraps: from 0xFFFFFFF0 to
    // 0x10 is 0x20, or 32 ms.
    DWORD start = GetTickCount();
    while (!condition() && GetTickCount() - start < 60000)
        Sleep(1);
    // Asks once more, so a condition that came true just at the deadline still counts. The
    // condition may therefore run again after it has held, and must not change anything.
    return condition();
}

// Starts `count` threads that each wait once on `object` and count their
// wakes; returns once all of them are blocked in the wait.
class Waiters {
public:
    // The object must be unsignalled and have no other waiters, or the exact count below is not
    // reached. The threads start in the constructor's body, when both members already exist.
    Waiters(HANDLE object, int count)
    {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this, object] {
                // A wait that times out is not counted, so a lost wake shows up as a count too low
                // after ten seconds instead of a test that hangs.
                if (WaitForSingleObject(object, 10000) == WAIT_OBJECT_0) woken_.fetch_add(1);
            });
        // Without this, a test could signal or pulse before its threads are waiting, and a pulse
        // would then be lost on them.
        EXPECT_TRUE(Eventually([&] { return PlatformWaiterCount(object) == DWORD(count); }));
    }
    // The threads use this object, and destroying a joinable std::thread ends the program, so they
    // are joined first. Joining again after a test's own Join does nothing.
    ~Waiters() { Join(); }
    void Join()
    {
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    // Only a snapshot while threads are still running; final after Join.
    int Woken() const { return woken_.load(); }
    bool EventuallyWoken(int n) const
    {
        return Eventually([&] { return Woken() == n; });
    }

private:
    std::vector<std::thread> threads_;
    std::atomic<int> woken_{0};
};

TEST_F(Sync, AutomaticResetEventReleasesOneWaitPerSet)
{
    // Created signalled: the first wait succeeds and resets it, so the second finds nothing.
    HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(event));
    EXPECT_TRUE(SetEvent(event)); // signals do not add up
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST_F(Sync, ManualResetEventStaysSetUntilReset)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(EventModify(event, EVENT_SET));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(EventModify(event, EVENT_RESET));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    // 4 is none of EVENT_SET, EVENT_RESET and EVENT_PULSE.
    EXPECT_FALSE(EventModify(event, 4));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    CloseHandle(event);
}

TEST_F(Sync, SetWakesABlockedWaiter)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    {
        Waiters waiters(event, 1);
        EXPECT_EQ(waiters.Woken(), 0);
        SetEvent(event);
        // Joining before the count is read matters, since a thread counts itself only after its
        // wait has returned.
        waiters.Join();
        EXPECT_EQ(waiters.Woken(), 1);
    }
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT); // the waiter took the signal
    CloseHandle(event);
}

TEST_F(Sync, PulseReleasesTheThreadsWaitingNow)
{
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        // A pulse on a manual-reset event releases all three blocked threads, where the automatic
        // one below lets a single thread through.
        Waiters waiters(manual, 3);
        PulseEvent(manual);
        waiters.Join();
        EXPECT_EQ(waiters.Woken(), 3);
    }
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT); // and leaves it reset

    HANDLE automatic = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    {
        Waiters waiters(automatic, 2);
        EventModify(automatic, EVENT_PULSE);
        // Polled and not joined: one thread is still blocked by design, and a Join here would sit
        // until its wait timed out.
        EXPECT_TRUE(waiters.EventuallyWoken(1));
        EXPECT_EQ(PlatformWaiterCount(automatic), 1u); // the other still waits
        SetEvent(automatic);
        waiters.Join();
        EXPECT_EQ(waiters.Woken(), 2);
    }
    PulseEvent(automatic); // nobody waits: nothing is kept
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    CloseHandle(manual);
    CloseHandle(automatic);
}

TEST_F(Sync, WaitTimesOutNoEarlierThanAsked)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(event, 60), WAIT_TIMEOUT);
    // Tolerates one millisecond less than asked. There is no upper bound, as a loaded machine may
    // return much later.
    EXPECT_GE(GetTickCount() - start, 59u);
    CloseHandle(event);
}

TEST_F(Sync, WaitForAnyGivesTheLowestSignalledIndex)
{
    HANDLE events[3];
    for (HANDLE& e : events)
        e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
    // Set in reverse order, so the result shows that the index decides and not which event was
    // signalled first. The first wait consumes event 1 alone and leaves event 2 for the next.
    SetEvent(events[2]);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
    for (HANDLE e : events)
        CloseHandle(e);
}

TEST_F(Sync, WaitForAllConsumesNothingUntilAllAreSignalled)
{
    HANDLE events[2] = {CreateEventW(nullptr, FALSE, TRUE, nullptr),
                        CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    // Only the first event is set, so the wait for both must time out without resetting it. The
    // single wait below then takes that signal, which is why the event is set again afterwards.
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 20), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0); // still set after the failed wait
    SetEvent(events[0]);

    // Signals the second event after a delay, so that the wait for all normally has to block and
    // finish on a later signal.
    std::thread setter([&] {
        Sleep(30);
        SetEvent(events[1]);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 5000), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT); // both consumed
    for (HANDLE e : events)
        CloseHandle(e);
}

TEST_F(Sync, WaitForMultipleRejectsBadArguments)
{
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE twice[2] = {event, event};
    // The same handle twice is refused when waiting for all, but accepted when waiting for any.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(1, nullptr, FALSE, 0), WAIT_FAILED);
    HANDLE with_bad[2] = {event, nullptr};
    // The event at index 0 is signalled and would satisfy the wait by itself; the failure shows
    // that a bad handle counts even behind a signalled one.
    EXPECT_EQ(WaitForMultipleObjects(2, with_bad, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(event);
}

TEST_F(Sync, ClosingAHandleDoesNotPullTheObjectFromAWait)
{
    HANDLE events[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr),
                        CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    DWORD result = 0;
    std::thread waiter([&] { result = WaitForMultipleObjects(2, events, FALSE, 10000); });
    // The waiter being registered on the second event shows that the wait has begun, so the close
    // below hits a wait in progress and not one that has yet to look up its handles.
    ASSERT_TRUE(Eventually([&] { return PlatformWaiterCount(events[1]) == 1; }));
    CloseHandle(events[0]); // the wait keeps the event it waits on
    SetEvent(events[1]);
    waiter.join();
    // The result is written by the other thread and read only after the join.
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
    CloseHandle(events[1]);
}

TEST_F(Sync, HandlesMadeAndClosedOnManyThreadsStayApart)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
                if (!SetEvent(event) || WaitForSingleObject(event, 0) != WAIT_OBJECT_0) failures.fetch_add(1);
                CloseHandle(event);
                // Another thread may have received the same slot by now, so a handle must differ
                // between uses of a slot; otherwise this would set a stranger's event.
                if (SetEvent(event)) failures.fetch_add(1); // closed, whoever took its slot since
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(Sync, SemaphoreCountsReleasesAndRefusesOverflow)
{
    // Starts at 1 with a maximum of 3. The first wait takes the count to 0 and the next one times
    // out.
    HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 3, nullptr);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(previous, 0);
    // The count is 2 and two more would exceed 3, so the release is refused whole: the later
    // release of one still finds 2 as the previous count. Releasing zero is refused as well.
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(previous, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    CloseHandle(semaphore);

    // Refused in turn: an initial count above the maximum, a maximum of zero and a negative
    // initial count.
    EXPECT_EQ(CreateSemaphoreW(nullptr, 2, 1, nullptr), nullptr);
    EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(CreateSemaphoreW(nullptr, -1, 1, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(Sync, ReleasedCountsGoToBlockedWaiters)
{
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 10, nullptr);
    {
        Waiters waiters(semaphore, 3);
        // Two counts wake two of the three threads. Of the next two, one goes to the remaining
        // thread and the other stays for the wait after the block.
        ReleaseSemaphore(semaphore, 2, nullptr);
        EXPECT_TRUE(waiters.EventuallyWoken(2));
        EXPECT_EQ(PlatformWaiterCount(semaphore), 1u);
        ReleaseSemaphore(semaphore, 2, nullptr);
        waiters.Join();
        EXPECT_EQ(waiters.Woken(), 3);
    }
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0); // one count left
    CloseHandle(semaphore);
}

TEST_F(Sync, NamedObjectsAreSharedWithinTheProcess)
{
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"corvane-test-event");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    // Asks for an automatic, signalled event, but the name exists: the call returns another handle
    // to the first event and ignores both arguments. The wait on the first handle would succeed if
    // the initial state had been applied.
    HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"corvane-test-event");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT); // the first creation's state holds
    SetEvent(second);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    // Events and semaphores share one set of names, so a name in use by an event cannot give a
    // semaphore.
    EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 1, u"corvane-test-event"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(first);
    CloseHandle(second);

    // With every handle closed the name is free again.
    HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, u"corvane-test-event");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    CloseHandle(fresh);
}

TEST_F(Sync, CriticalSectionIsRecursiveAndExcludesOtherThreads)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    // Tries from a new thread, because the owning thread would simply enter again. It leaves the
    // section if it got in, so the probe does not change who holds it.
    auto other_thread_gets_it = [&] {
        bool got = false;
        std::thread([&] {
            got = TryEnterCriticalSection(&section);
            if (got) LeaveCriticalSection(&section);
        }).join();
        return got;
    };
    EXPECT_FALSE(other_thread_gets_it());
    LeaveCriticalSection(&section);
    EXPECT_FALSE(other_thread_gets_it()); // still held once
    LeaveCriticalSection(&section);
    EXPECT_TRUE(other_thread_gets_it());

    // A plain long on purpose: if the section let two threads in together, increments could be
    // lost and the total could fall short of 4 x 10000.
    long counter = 0; // guarded by section
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                EnterCriticalSection(&section);
                ++counter;
                LeaveCriticalSection(&section);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
    DeleteCriticalSection(&section);

    EnterCriticalSection(nullptr); // checked, not a crash
    EXPECT_FALSE(TryEnterCriticalSection(nullptr));
}

TEST_F(Sync, InterlockedOperationsReturnWhatThePublishedFormsReturn)
{
    LONG volatile value = 5;
    // Increment and decrement return the new value, while the exchange forms return the old one:
    // ExchangeAdd returns 9 and leaves 12.
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 12); // no match: unchanged
    EXPECT_EQ(value, 12);
    // The result equals the comparand, which is how a caller knows that the exchange took place.
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
    EXPECT_EQ(value, 1);

    // Four threads add 10000 each without a lock; an increment that was not atomic could lose some
    // of the 40000.
    LONG volatile shared = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                InterlockedIncrement(&shared);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared, 40000);
}

TEST_F(Sync, CounterIsMonotonicNanoseconds)
{
    LARGE_INTEGER frequency, before, after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // One count is one nanosecond, so the 20 ms sleep below must add at least 20 million counts.
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    DWORD ticks = GetTickCount();
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    EXPECT_GE(after.QuadPart - before.QuadPart, 20 * 1000000);
    EXPECT_GE(GetTickCount() - ticks, 19u);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

} // namespace
