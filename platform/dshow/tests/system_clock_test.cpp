// The system clock: its time, one-shot and periodic advises, Unadvise, and
// the worker's end. Timing is checked only for order and loose upper bounds.
#include "dshow_fixture.h"

#include <platform/kernel.h>

namespace {

constexpr REFERENCE_TIME kMs = 10000; // 100-ns units per millisecond
constexpr DWORD kPatience = 5000;     // ms: a wait that must end well before this

// Gives each test a fresh clock and two things for it to signal: an event for one-shot advises and
// a semaphore for periodic ones.
class ClockTest : public DShowTest {
protected:
    void SetUp() override
    {
        DShowTest::SetUp();
        clock_ = Create<IReferenceClock>(CLSID_SystemClock, IID_IReferenceClock);
        ASSERT_NE(clock_, nullptr);
        // Auto-reset, so a successful wait uses the signal up and a later wait sees only a new
        // firing. The semaphore starts empty and keeps count of releases instead.
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        semaphore_ = CreateSemaphoreW(nullptr, 0, 100000, nullptr);
        ASSERT_NE(event_, nullptr);
        ASSERT_NE(semaphore_, nullptr);
    }
    void TearDown() override
    {
        // Released before the handles are closed, because the clock's worker may still signal them
        // until the final Release has ended it.
        if (clock_) clock_->Release();
        CloseHandle(event_);
        CloseHandle(semaphore_);
        DShowTest::TearDown();
    }
    REFERENCE_TIME Now()
    {
        REFERENCE_TIME t = 0;
        // Tests for success and not for S_OK, as GetTime may answer S_FALSE when the time has not
        // moved since the last call.
        EXPECT_TRUE(SUCCEEDED(clock_->GetTime(&t)));
        return t;
    }
    HEVENT Event() const { return reinterpret_cast<HEVENT>(event_); }
    HSEMAPHORE Semaphore() const { return reinterpret_cast<HSEMAPHORE>(semaphore_); }
    // Takes signals with a zero timeout until none is left, so a following wait can see only what
    // arrives later.
    void Drain(HANDLE h)
    {
        while (WaitForSingleObject(h, 0) == WAIT_OBJECT_0) {
        }
    }

    IReferenceClock* clock_ = nullptr;
    HANDLE event_ = nullptr;
    HANDLE semaphore_ = nullptr;
};

TEST_F(ClockTest, TimeRunsForwardOnTheMonotonicCounter)
{
    LARGE_INTEGER count{};
    // Read before the clock, so the clock's value cannot be the smaller one. Nanoseconds divided
    // by 100 give the clock's 100-ns units.
    QueryPerformanceCounter(&count);
    const REFERENCE_TIME before = Now();
    EXPECT_GE(before, count.QuadPart / 100); // the counter is in nanoseconds
    Sleep(2);
    EXPECT_GT(Now(), before);
    EXPECT_EQ(clock_->GetTime(nullptr), E_POINTER);
}

TEST_F(ClockTest, AdviseTimeFiresNotBeforeItsTime)
{
    const REFERENCE_TIME base = Now();
    DWORD_PTR cookie = 0;
    // The due time is the sum of the first two arguments: here base plus 300000 units, or 30 ms.
    ASSERT_EQ(clock_->AdviseTime(base, 30 * kMs, Event(), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    ASSERT_EQ(WaitForSingleObject(event_, kPatience), WAIT_OBJECT_0);
    EXPECT_GE(Now(), base + 30 * kMs);
    EXPECT_EQ(clock_->Unadvise(cookie), S_FALSE); // a one-shot advise is gone once fired
}

TEST_F(ClockTest, PassedTimeFiresAtOnce)
{
    DWORD_PTR cookie = 0;
    ASSERT_EQ(clock_->AdviseTime(1, 0, Event(), &cookie), S_OK);
    EXPECT_EQ(WaitForSingleObject(event_, kPatience), WAIT_OBJECT_0);
}

TEST_F(ClockTest, AdvisesFireInTimeOrder)
{
    // Manual-reset, unlike event_: the zero-timeout check below must not use up the signal that
    // the last wait looks for.
    HANDLE late = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const REFERENCE_TIME base = Now();
    DWORD_PTR first = 0, second = 0;
    // The later advise is made first, so the worker must take up an earlier one while it already
    // has a 200 ms wait pending.
    ASSERT_EQ(clock_->AdviseTime(base, 200 * kMs, reinterpret_cast<HEVENT>(late), &second), S_OK);
    ASSERT_EQ(clock_->AdviseTime(base, 20 * kMs, Event(), &first), S_OK);
    EXPECT_NE(first, second);
    ASSERT_EQ(WaitForSingleObject(event_, kPatience), WAIT_OBJECT_0);
    if (WaitForSingleObject(late, 0) == WAIT_OBJECT_0) { // fired already: only once its time came
        EXPECT_GE(Now(), base + 200 * kMs);
    }
    EXPECT_EQ(WaitForSingleObject(late, kPatience), WAIT_OBJECT_0);
    CloseHandle(late);
}

TEST_F(ClockTest, UnadviseCancelsAOneShotAdvise)
{
    DWORD_PTR cookie = 0;
    ASSERT_EQ(clock_->AdviseTime(Now(), 50 * kMs, Event(), &cookie), S_OK);
    EXPECT_EQ(clock_->Unadvise(cookie), S_OK);
    // The wait runs to three times the 50 ms delay, so an advise that was still alive would have
    // fired within it.
    EXPECT_EQ(WaitForSingleObject(event_, 150), WAIT_TIMEOUT);
    EXPECT_EQ(clock_->Unadvise(cookie), S_FALSE);
    // A cookie that was never handed out gets the same S_FALSE as one already cancelled.
    EXPECT_EQ(clock_->Unadvise(12345), S_FALSE);
}

TEST_F(ClockTest, PeriodicReleasesEveryPeriodUntilUnadvised)
{
    const REFERENCE_TIME start = Now();
    const REFERENCE_TIME period = 10 * kMs;
    DWORD_PTR cookie = 0;
    ASSERT_EQ(clock_->AdvisePeriodic(start, period, Semaphore(), &cookie), S_OK);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(WaitForSingleObject(semaphore_, kPatience), WAIT_OBJECT_0) << i;
    // The first tick is at start itself, so the fifth is due at start plus 4 * 10 ms, or 400000
    // units.
    EXPECT_GE(Now(), start + 4 * period); // the fifth release comes at the fifth tick or later

    ASSERT_EQ(clock_->Unadvise(cookie), S_OK);
    // Releases made before Unadvise may still be counted in the semaphore; they are removed so
    // that the 50 ms wait sees only new ones.
    Drain(semaphore_);
    EXPECT_EQ(WaitForSingleObject(semaphore_, DWORD(5 * period / kMs)), WAIT_TIMEOUT);
}

TEST_F(ClockTest, PeriodicStartedLongAgoDoesNotBurst)
{
    DWORD_PTR cookie = 0;
    const REFERENCE_TIME period = 200 * kMs;
    ASSERT_EQ(clock_->AdvisePeriodic(1, period, Semaphore(), &cookie), S_OK); // thousands of periods ago
    ASSERT_EQ(WaitForSingleObject(semaphore_, kPatience), WAIT_OBJECT_0);
    Sleep(10);
    LONG count = 0;
    ASSERT_TRUE(ReleaseSemaphore(semaphore_, 1, &count)); // reads the count the clock left
    // One extra release is allowed because a regular tick may fall within the 10 ms sleep;
    // catching up on missed periods would leave far more.
    EXPECT_LE(count, 1);
    EXPECT_EQ(clock_->Unadvise(cookie), S_OK);
}

TEST_F(ClockTest, BadAdvisesAreRefused)
{
    // a and b are base and stream time for AdviseTime, start and period for AdvisePeriodic. The
    // two flags say whether a valid handle and a cookie pointer are passed.
    struct Case {
        const char* what;
        bool periodic;
        REFERENCE_TIME a, b;
        bool handle, cookie;
        HRESULT result;
    };
    constexpr REFERENCE_TIME kMax = INT64_MAX;
    // For one-shot advises it is the sum that must be positive: 100 and -200 give -100 and are
    // refused, and so is a sum too large for 64 bits.
    const Case cases[] = {
        {"no cookie", false, 1, 1, true, false, E_POINTER},
        {"time not positive", false, 0, 0, true, true, E_INVALIDARG},
        {"negative stream time", false, 100, -200, true, true, E_INVALIDARG},
        {"sum overflows", false, kMax, kMax, true, true, E_INVALIDARG},
        {"no event", false, 1, 1, false, true, E_INVALIDARG},
        {"periodic without cookie", true, 1, 1, true, false, E_POINTER},
        {"zero period", true, 1, 0, true, true, E_INVALIDARG},
        {"negative period", true, 1, -1, true, true, E_INVALIDARG},
        {"start not positive", true, 0, kMs, true, true, E_INVALIDARG},
        {"no semaphore", true, 1, kMs, false, true, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A non-zero start value shows that a refused call still clears the cookie.
        DWORD_PTR cookie = 77;
        DWORD_PTR* out = c.cookie ? &cookie : nullptr;
        const HRESULT hr = c.periodic ? clock_->AdvisePeriodic(c.a, c.b, c.handle ? Semaphore() : 0, out)
                                      : clock_->AdviseTime(c.a, c.b, c.handle ? Event() : 0, out);
        EXPECT_EQ(hr, c.result);
        if (c.cookie) {
            EXPECT_EQ(cookie, 0u);
        }
    }
}

// The final Release joins the worker while an advise is pending; the
// semaphore hears nothing afterwards.
TEST_F(ClockTest, FinalReleaseStopsTheWorker)
{
    DWORD_PTR cookie = 0;
    ASSERT_EQ(clock_->AdvisePeriodic(Now(), kMs, Semaphore(), &cookie), S_OK);
    ASSERT_EQ(WaitForSingleObject(semaphore_, kPatience), WAIT_OBJECT_0);
    EXPECT_EQ(clock_->Release(), 0u);
    // Keeps TearDown from releasing the clock a second time.
    clock_ = nullptr;
    Drain(semaphore_);
    // Twenty periods of 1 ms would pass in this wait if the worker were still running.
    EXPECT_EQ(WaitForSingleObject(semaphore_, 20), WAIT_TIMEOUT);
}

TEST_F(ClockTest, RefusesAggregation)
{
    IUnknown* inner = nullptr;
    // The clock merely serves as a non-null outer object here.
    EXPECT_EQ(CoCreateInstance(CLSID_SystemClock, reinterpret_cast<IUnknown*>(clock_), CLSCTX_INPROC_SERVER,
                               IID_IUnknown, reinterpret_cast<void**>(&inner)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(inner, nullptr);
}

} // namespace
