// The memory allocator's counters as PlatformGetAllocatorStats reads them:
// the reader's answers, what each counter counts through commit, decommit
// and a held pool, and exact counts while threads cycle samples.
#include "dshow/dshow_extensions.h"
#include "dshow_fixture.h"

#include <atomic>
#include <chrono>
#include <future>
#include <platform/connection_stats.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// An allocator made outside the platform; it counts every call made on it.
class OutsideAllocator final : public IMemAllocator {
public:
    int calls = 0;
    // The comma expression counts the call first, then nulls the out pointer, and its last operand
    // is the result returned.
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override { return ++calls, *ppv = nullptr, E_NOINTERFACE; }
    // The count given back is a constant: the object lives on the test's stack, so no Release may
    // delete it.
    STDMETHODIMP_(ULONG) AddRef() override { return ++calls, 1; }
    STDMETHODIMP_(ULONG) Release() override { return ++calls, 1; }
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES*, ALLOCATOR_PROPERTIES*) override { return Call(); }
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES*) override { return Call(); }
    STDMETHODIMP Commit() override { return Call(); }
    STDMETHODIMP Decommit() override { return Call(); }
    STDMETHODIMP GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override { return Call(); }
    STDMETHODIMP ReleaseBuffer(IMediaSample*) override { return Call(); }

private:
    HRESULT Call() { return ++calls, E_UNEXPECTED; }
};

// Gives each test a fresh platform allocator that is not yet committed. Tests size it with Commit,
// take samples with Get and read the counters with Stats.
class AllocatorStatsTest : public DShowTest {
protected:
    void SetUp() override
    {
        // The base goes first because it initialises COM, which Create needs.
        DShowTest::SetUp();
        allocator_ = Create<IMemAllocator>(CLSID_MemoryAllocator, IID_IMemAllocator);
        ASSERT_NE(allocator_, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp failed, so the pointer may be null. The release comes
        // before the base's TearDown, which checks for task memory left over.
        if (allocator_) allocator_->Release();
        DShowTest::TearDown();
    }
    void Commit(LONG count, LONG size)
    {
        // The fields are buffer count, buffer size, alignment and prefix, so this asks for
        // unprefixed buffers aligned to 1 byte. A failed ASSERT leaves only this helper, not the
        // calling test.
        ALLOCATOR_PROPERTIES request{count, size, 1, 0}, actual{};
        ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
        ASSERT_EQ(allocator_->Commit(), S_OK);
    }
    // A sample with length bytes of data and, when given, a start time.
    IMediaSample* Get(LONG length, const REFERENCE_TIME* start = nullptr)
    {
        IMediaSample* sample = nullptr;
        // With flags 0 this blocks while every buffer is out. EXPECT stands here because ASSERT
        // cannot be used in a function that returns a value.
        EXPECT_EQ(allocator_->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
        if (!sample) return nullptr;
        sample->SetActualDataLength(length);
        if (start) {
            REFERENCE_TIME from = *start, to = *start + 10;
            sample->SetTime(&from, &to);
        }
        return sample;
    }
    PLATFORM_ALLOCATOR_STATS Stats()
    {
        PLATFORM_ALLOCATOR_STATS stats{};
        // The reader accepts only the exact record size, so this must be set before the call.
        stats.cbSize = sizeof(stats);
        EXPECT_EQ(PlatformGetAllocatorStats(allocator_, &stats), S_OK);
        return stats;
    }
    // Waits (with a generous limit) until a GetBuffer has begun to wait.
    bool WaitForWaits(LONGLONG waits)
    {
        // Polling works because the counter rises when a wait begins: the waiting thread cannot
        // finish until the caller gives a buffer back.
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (Stats().bufferWaits < waits) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::yield();
        }
        return true;
    }

    IMemAllocator* allocator_ = nullptr;
};

TEST_F(AllocatorStatsTest, ReaderRefusesBadArgumentsAndAllocatorsNotItsOwn)
{
    OutsideAllocator outside;
    struct Case {
        const char* what;
        IMemAllocator* allocator;
        bool record;
        DWORD cbSize;
        HRESULT result;
    };
    const Case cases[] = {
        {"own allocator", allocator_, true, sizeof(PLATFORM_ALLOCATOR_STATS), S_OK},
        {"no allocator", nullptr, true, sizeof(PLATFORM_ALLOCATOR_STATS), E_POINTER},
        {"no record", allocator_, false, sizeof(PLATFORM_ALLOCATOR_STATS), E_POINTER},
        {"size unset", allocator_, true, 0, E_INVALIDARG},
        {"size short", allocator_, true, sizeof(PLATFORM_ALLOCATOR_STATS) - 4, E_INVALIDARG},
        {"size long", allocator_, true, sizeof(PLATFORM_ALLOCATOR_STATS) + 8, E_INVALIDARG},
        {"outside allocator", &outside, true, sizeof(PLATFORM_ALLOCATOR_STATS), E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        PLATFORM_ALLOCATOR_STATS stats{};
        stats.cbSize = c.cbSize;
        EXPECT_EQ(PlatformGetAllocatorStats(c.allocator, c.record ? &stats : nullptr), c.result) << c.what;
    }
    // Not even QueryInterface or AddRef may be called on a foreign allocator to find out that it
    // is foreign.
    EXPECT_EQ(outside.calls, 0) << "the reader called the outside object";
}

TEST_F(AllocatorStatsTest, CountsSamplesThatComeBackWithDataAndTheLastStart)
{
    PLATFORM_ALLOCATOR_STATS s = Stats();
    EXPECT_EQ(s.buffersTotal, 0);
    EXPECT_FALSE(s.lastStartValid);

    Commit(3, 100);
    const REFERENCE_TIME t1 = 5000, t2 = 7000;
    IMediaSample* timed = Get(40, &t1);
    IMediaSample* empty = Get(0, &t2);  // no data: not a sample, though its time counts
    s = Stats();
    EXPECT_EQ(s.buffersInUse, 2);
    EXPECT_EQ(s.buffersTotal, 3);
    EXPECT_EQ(s.samples, 0) << "nothing is counted until it comes back";
    timed->Release();
    empty->Release();
    Get(60)->Release();  // untimed: the last start stays
    s = Stats();
    // Three samples came back, but the empty one is left out: 2 samples with 40 + 60 = 100 bytes.
    EXPECT_EQ(s.samples, 2);
    EXPECT_EQ(s.bytes, 100);
    EXPECT_EQ(s.buffersInUse, 0);
    EXPECT_TRUE(s.lastStartValid);
    // The empty sample was released after the timed one, so its start, 7000, replaced 5000.
    EXPECT_EQ(s.lastStart, t2);
    EXPECT_EQ(s.bufferWaits, 0);

    // Decommit frees the pooled samples and one that comes back later; their
    // counts stay, and a pool committed again counts on from there.
    IMediaSample* out = Get(8);
    ASSERT_EQ(allocator_->Decommit(), S_OK);
    s = Stats();
    // The sample still held is no longer part of the total, so after a decommit buffersInUse can
    // exceed buffersTotal.
    EXPECT_EQ(s.buffersTotal, 0);
    EXPECT_EQ(s.buffersInUse, 1);
    out->Release();
    EXPECT_EQ(Stats().samples, 3);
    // The held sample had to come back before this, since SetProperties refuses while buffers are
    // outstanding.
    Commit(1, 50);
    Get(50)->Release();
    s = Stats();
    EXPECT_EQ(s.samples, 4);
    // The bytes run on across both commits: 100 + 8 + 50 = 158.
    EXPECT_EQ(s.bytes, 158);
    EXPECT_EQ(s.buffersTotal, 1);
    EXPECT_EQ(s.buffersInUse, 0);
}

TEST_F(AllocatorStatsTest, AGetBufferThatWaitsCountsOnceAndNoWaitNever)
{
    Commit(1, 16);
    IMediaSample* held = Get(16);
    IMediaSample* none = nullptr;
    // The only buffer is held, so the call gives up at once instead of waiting, and the wait count
    // must stay 0.
    EXPECT_EQ(allocator_->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_EQ(Stats().bufferWaits, 0);

    // The blocking call needs its own thread, as this one holds the buffer it waits for.
    auto waiter = std::async(std::launch::async, [&] {
        IMediaSample* sample = nullptr;
        HRESULT hr = allocator_->GetBuffer(&sample, nullptr, nullptr, 0);
        if (sample) sample->Release();
        return hr;
    });
    // Releasing before the waiter is seen to wait could let it take the buffer without waiting,
    // and the count would stay 0.
    ASSERT_TRUE(WaitForWaits(1));
    held->Release();
    ASSERT_EQ(waiter.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), S_OK);
    EXPECT_EQ(Stats().bufferWaits, 1);
}

// Threads cycle samples of a small pool (so that they wait for each other)
// while another reads the counters; at the end the counts are exact.
TEST_F(AllocatorStatsTest, CountsStayExactWhileThreadsShareThePool)
{
    // Two buffers for four threads, each holding one at a time, make the threads compete for the
    // pool.
    Commit(2, 64);
    constexpr int kThreads = 4, kCycles = 5000;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        LONGLONG last = 0;
        while (!done.load()) {
            const PLATFORM_ALLOCATOR_STATS s = Stats();
            // Readings taken in the middle of the cycling must also hold: samples never falls, and
            // no more than the two buffers are in use.
            EXPECT_GE(s.samples, last) << "a count went back";
            EXPECT_LE(s.buffersInUse, 2);
            last = s.samples;
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCycles; ++i) {
                const REFERENCE_TIME start = i;
                // Each thread has its own length, 1 to 4 bytes, so the byte total shows lost or
                // doubled counts as well.
                IMediaSample* sample = Get(t + 1, &start);
                if (!sample) return;
                sample->AddRef();  // shared for a moment: the last Release counts it
                sample->Release();
                sample->Release();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Set only after the cycling threads have ended, so that the reader can run beside them
    // throughout.
    done = true;
    reader.join();
    const PLATFORM_ALLOCATOR_STATS s = Stats();
    EXPECT_EQ(s.samples, LONGLONG(kThreads) * kCycles);
    // Each round of the four threads adds 10 bytes, so 5000 cycles give 50000 bytes in 20000
    // samples.
    EXPECT_EQ(s.bytes, LONGLONG(kCycles) * (1 + 2 + 3 + 4));
    EXPECT_EQ(s.buffersInUse, 0);
    EXPECT_TRUE(s.lastStartValid);
    // Which thread releases last is not fixed, so only the range of the starts, 0 to 4999, can be
    // checked.
    EXPECT_GE(s.lastStart, 0);
    EXPECT_LT(s.lastStart, kCycles);
}

} // namespace
