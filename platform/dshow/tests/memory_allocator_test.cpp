// The memory allocator: properties, commit and decommit, the pool, blocking
// GetBuffer and its release by Decommit, and the pool's life.
#include "dshow/dshow_extensions.h"
#include "dshow_fixture.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <limits>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Drives a memory allocator through its COM interface and checks its answers together with the
// number of sample buffers alive. Each test gets a new allocator from SetUp, usually sets it up
// with Commit, takes samples with Get and gives them back with Release. Buffers() counts against a
// baseline taken at the start, and TearDown requires that baseline again, so a test must return
// every sample it took. A test that releases the allocator itself must also null the pointer, or
// TearDown would release it a second time.
class AllocatorTest : public DShowTest {
protected:
    void SetUp() override
    {
        DShowTest::SetUp();
        // Taken before the allocator exists, so that buffers already counted elsewhere are left
        // out of Buffers().
        buffersAtStart_ = PlatformSampleBufferCount();
        allocator_ = Create<IMemAllocator>(CLSID_MemoryAllocator, IID_IMemAllocator);
        ASSERT_NE(allocator_, nullptr);
    }
    void TearDown() override
    {
        // Null when SetUp failed or the test gave the allocator up itself. The release comes
        // before the count is checked because a pool still committed holds its buffers until then.
        if (allocator_) allocator_->Release();
        EXPECT_EQ(PlatformSampleBufferCount(), buffersAtStart_) << "sample buffers left over";
        DShowTest::TearDown();
    }

    // A failed ASSERT leaves only this helper; the calling test carries on after it.
    void Commit(LONG count, LONG size, LONG align = 1, LONG prefix = 0)
    {
        ALLOCATOR_PROPERTIES request{count, size, align, prefix}, actual{};
        ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
        ASSERT_EQ(allocator_->Commit(), S_OK);
    }
    // The caller owns the returned reference and must release it. Without AM_GBF_NOWAIT the call
    // blocks on an empty pool, so tests pass that flag where a missing buffer should fail instead
    // of hanging.
    IMediaSample* Get(DWORD flags = 0)
    {
        IMediaSample* sample = nullptr;
        EXPECT_EQ(allocator_->GetBuffer(&sample, nullptr, nullptr, flags), S_OK);
        return sample;
    }
    long Buffers() const { return PlatformSampleBufferCount() - buffersAtStart_; }

    IMemAllocator* allocator_ = nullptr;
    long buffersAtStart_ = 0;
};

TEST_F(AllocatorTest, SetPropertiesChecksAndReportsWhatItKeeps)
{
    struct Case {
        const char* what;
        ALLOCATOR_PROPERTIES request;
        HRESULT result;
        // Compared only for requests that succeed; a refused one is checked against the properties
        // in force before it.
        ALLOCATOR_PROPERTIES actual;
    };
    // The cases run on one allocator, each starting from what the last accepted request left. A
    // size of 1000 at alignment 16 becomes 63 * 16 = 1008, and the prefix is not added to it. The
    // largest LONG, 2147483647, would round up to 2147483648, which a LONG cannot hold.
    const Case cases[] = {
        {"kept as asked", {4, 1024, 1, 0}, S_OK, {4, 1024, 1, 0}},
        {"size rounded up to the alignment", {2, 1000, 16, 8}, S_OK, {2, 1008, 16, 8}},
        {"zero count and size are kept", {0, 0, 4, 0}, S_OK, {0, 0, 4, 0}},
        {"zero alignment", {1, 100, 0, 0}, VFW_E_BADALIGN, {}},
        {"alignment not a power of two", {1, 100, 12, 0}, VFW_E_BADALIGN, {}},
        {"negative alignment", {1, 100, -4, 0}, VFW_E_BADALIGN, {}},
        {"negative count", {-1, 100, 1, 0}, E_INVALIDARG, {}},
        {"negative size", {1, -100, 1, 0}, E_INVALIDARG, {}},
        {"negative prefix", {1, 100, 1, -1}, E_INVALIDARG, {}},
        {"rounding overflows", {1, std::numeric_limits<LONG>::max(), 16, 0}, E_INVALIDARG, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ALLOCATOR_PROPERTIES before{}, request = c.request, actual{}, after{};
        ASSERT_EQ(allocator_->GetProperties(&before), S_OK);
        EXPECT_EQ(allocator_->SetProperties(&request, &actual), c.result);
        ASSERT_EQ(allocator_->GetProperties(&after), S_OK);
        const ALLOCATOR_PROPERTIES& expected = SUCCEEDED(c.result) ? c.actual : before;
        // ALLOCATOR_PROPERTIES is four LONGs without padding, so comparing the bytes compares the
        // fields.
        EXPECT_EQ(std::memcmp(&after, &expected, sizeof(after)), 0);
        if (SUCCEEDED(c.result)) {
            EXPECT_EQ(std::memcmp(&actual, &c.actual, sizeof(actual)), 0);
        }
    }
}

TEST_F(AllocatorTest, NullArgumentsAreRefused)
{
    ALLOCATOR_PROPERTIES props{1, 16, 1, 0};
    EXPECT_EQ(allocator_->SetProperties(nullptr, &props), E_POINTER);
    EXPECT_EQ(allocator_->SetProperties(&props, nullptr), E_POINTER);
    EXPECT_EQ(allocator_->GetProperties(nullptr), E_POINTER);
    EXPECT_EQ(allocator_->GetBuffer(nullptr, nullptr, nullptr, 0), E_POINTER);
    EXPECT_EQ(allocator_->ReleaseBuffer(nullptr), E_POINTER);
    // A non-null marker, so the null expected below proves that the failing call cleared its
    // output.
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(allocator_->QueryInterface(IID_IMediaSample, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

TEST_F(AllocatorTest, CommitNeedsSizesAndRefusesHugePools)
{
    EXPECT_EQ(allocator_->Commit(), VFW_E_SIZENOTSET); // never set
    ALLOCATOR_PROPERTIES request{0, 100, 1, 0}, actual{};
    ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(allocator_->Commit(), VFW_E_SIZENOTSET); // no buffers
    request = {100000, 1 << 20, 1, 0};                 // 100 GB, as a corrupt file might ask
    // SetProperties accepts the request because the pool's total is judged only at Commit, where
    // the memory would be needed.
    ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(allocator_->Commit(), E_OUTOFMEMORY);
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    request = {kMax, 1 << 30, 1 << 30, kMax}; // the pool's size does not fit 64 bits
    ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(allocator_->Commit(), E_OUTOFMEMORY);
    IMediaSample* sample = reinterpret_cast<IMediaSample*>(1);
    EXPECT_EQ(allocator_->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(sample, nullptr);
    // The refused commits left no partly built pool behind.
    EXPECT_EQ(Buffers(), 0);
}

TEST_F(AllocatorTest, PropertiesAreFixedWhileCommittedOrWhileSamplesAreOut)
{
    Commit(2, 64);
    ALLOCATOR_PROPERTIES request{1, 32, 1, 0}, actual{};
    EXPECT_EQ(allocator_->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);
    EXPECT_EQ(allocator_->Commit(), S_OK); // committing again changes nothing
    IMediaSample* held = Get();
    ASSERT_EQ(allocator_->Decommit(), S_OK);
    // Decommit alone does not unlock the properties: one sample is still out with the old size,
    // and its return is what allows the change.
    EXPECT_EQ(allocator_->SetProperties(&request, &actual), VFW_E_BUFFERS_OUTSTANDING);
    held->Release();
    EXPECT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
}

TEST_F(AllocatorTest, BuffersAreAlignedWithTheirPrefixInFront)
{
    Commit(3, 100, 64, 10);
    std::vector<IMediaSample*> samples;
    for (int i = 0; i < 3; ++i) {
        IMediaSample* sample = Get();
        ASSERT_NE(sample, nullptr);
        BYTE* data = nullptr;
        ASSERT_EQ(sample->GetPointer(&data), S_OK);
        // The data pointer itself is aligned, not the start of the prefix, which occupies the 10
        // bytes just before it.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 64, 0u);
        EXPECT_EQ(sample->GetSize(), 128);      // 100 rounded to 64
        std::memset(data - 10, 0xAB, 10 + 128); // the prefix and the whole buffer are ours
        samples.push_back(sample);
    }
    // All three samples are held at the same time, so they must be three different objects.
    EXPECT_EQ(std::set<IMediaSample*>(samples.begin(), samples.end()).size(), 3u);
    for (IMediaSample* s : samples)
        s->Release();
}

TEST_F(AllocatorTest, NoWaitTimesOutOnAnEmptyPoolAndAReturnedSampleIsReused)
{
    Commit(2, 16);
    IMediaSample* a = Get();
    IMediaSample* b = Get();
    IMediaSample* c = reinterpret_cast<IMediaSample*>(1);
    // Both samples are out, so a waiting call would block this only thread for good.
    EXPECT_EQ(allocator_->GetBuffer(&c, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_EQ(c, nullptr);
    b->Release();
    c = Get(AM_GBF_NOWAIT);
    // Only b has gone back, so the pool has no other sample to hand out.
    EXPECT_EQ(c, b);
    a->Release();
    c->Release();
}

TEST_F(AllocatorTest, ReleaseBufferNeverPoolsASampleTwice)
{
    Commit(1, 16);
    IMediaSample* held = Get();
    IMediaSample* other = nullptr;
    // ReleaseBuffer takes only a sample without references, and the test still owns one here.
    EXPECT_EQ(allocator_->ReleaseBuffer(held), E_INVALIDARG); // still referenced
    EXPECT_EQ(allocator_->GetBuffer(&other, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    held->Release();
    // The test's reference is gone, but the committed pool keeps the sample object, so the pointer
    // can still be passed and compared.
    EXPECT_EQ(allocator_->ReleaseBuffer(held), E_INVALIDARG); // already back
    IMediaSample* again = Get(AM_GBF_NOWAIT);
    EXPECT_EQ(again, held);
    // Had either refused call put the sample in the pool as well, this request would receive it a
    // second time.
    EXPECT_EQ(allocator_->GetBuffer(&other, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT); // pooled once
    again->Release();
}

// Hold a sample, decommit: a new request fails at once, the pooled buffer is
// freed now and the held one when it comes back.
TEST_F(AllocatorTest, DecommitFreesBuffersAsTheyComeBack)
{
    Commit(2, 4096);
    EXPECT_EQ(Buffers(), 2);
    IMediaSample* held = Get();
    ASSERT_EQ(allocator_->Decommit(), S_OK);
    // Of the two buffers the idle one is freed at once; the other remains for its holder.
    EXPECT_EQ(Buffers(), 1);
    IMediaSample* none = reinterpret_cast<IMediaSample*>(1);
    EXPECT_EQ(allocator_->GetBuffer(&none, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(none, nullptr);
    BYTE* data = nullptr;
    ASSERT_EQ(held->GetPointer(&data), S_OK);
    std::memset(data, 1, 4096); // still the holder's
    held->Release();
    EXPECT_EQ(Buffers(), 0);
    EXPECT_EQ(allocator_->Decommit(), S_OK);
}

TEST_F(AllocatorTest, CommitAfterDecommitTakesBackTheSamplesStillOut)
{
    Commit(2, 16);
    IMediaSample* held = Get();
    ASSERT_EQ(allocator_->Decommit(), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    // The sample still out counts towards the new pool of two, so Commit adds one buffer and not
    // two.
    EXPECT_EQ(Buffers(), 2); // one new, one still out
    held->Release();
    // The returned sample joins the pool instead of being freed, which the two requests below
    // confirm by both succeeding without a wait.
    EXPECT_EQ(Buffers(), 2);
    IMediaSample* a = Get(AM_GBF_NOWAIT);
    IMediaSample* b = Get(AM_GBF_NOWAIT);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    a->Release();
    b->Release();
}

// Samples out keep their allocator, committed or not; the last sample's
// release frees the pool.
TEST_F(AllocatorTest, PoolLivesUntilItsLastSampleReturns)
{
    for (const bool decommit : {false, true}) {
        SCOPED_TRACE(decommit ? "decommitted" : "committed");
        // The first pass gives up the allocator made by SetUp, so the second pass makes its own.
        if (!allocator_) allocator_ = Create<IMemAllocator>(CLSID_MemoryAllocator, IID_IMemAllocator);
        Commit(3, 256);
        IMediaSample* first = Get();
        IMediaSample* second = Get();
        if (decommit) {
            ASSERT_EQ(allocator_->Decommit(), S_OK);
        }
        allocator_->Release();
        allocator_ = nullptr;
        // A committed pool keeps all 3 buffers, the idle one included, because the samples out
        // hold it alive. Decommit has already freed the idle one, leaving the 2 that are out.
        EXPECT_EQ(Buffers(), decommit ? 2 : 3);
        first->Release();
        // In the committed case the sample goes back to the pool and the count stays 3; in the
        // decommitted case its buffer is freed and 1 remains.
        EXPECT_EQ(Buffers(), decommit ? 1 : 3);
        BYTE* data = nullptr;
        ASSERT_EQ(second->GetPointer(&data), S_OK);
        std::memset(data, 7, 256);
        second->Release();
        EXPECT_EQ(Buffers(), 0);
    }
}

// The allocator's last Release races the return of its samples on other
// threads: whichever comes last frees the pool, exactly once.
TEST_F(AllocatorTest, LastReleaseRacesReturningSamples)
{
    constexpr int kRounds = 200, kOut = 3;
    for (int round = 0; round < kRounds; ++round) {
        if (!allocator_) allocator_ = Create<IMemAllocator>(CLSID_MemoryAllocator, IID_IMemAllocator);
        // One buffer more than is handed out, so the pool also has an idle one to free.
        Commit(kOut + 1, 64);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kOut; ++t) {
            IMediaSample* sample = Get(AM_GBF_NOWAIT);
            threads.emplace_back([&go, sample] {
                // The threads spin until go is set, so that their releases fall as close as
                // possible to the allocator's own last Release.
                while (!go.load())
                    std::this_thread::yield();
                sample->Release();
            });
        }
        // Odd rounds race on a decommitted pool and even rounds on a committed one, since the two
        // free their buffers at different moments.
        if (round % 2) allocator_->Decommit();
        go = true;
        allocator_->Release();
        allocator_ = nullptr;
        // The joins come before the count, as any of these threads may be the one that frees the
        // pool, and before go, which they read by reference, goes out of scope.
        for (auto& thread : threads)
            thread.join();
        ASSERT_EQ(Buffers(), 0) << "round " << round;
    }
}

TEST_F(AllocatorTest, GetBufferWaitsForASampleToComeBack)
{
    Commit(1, 16);
    IMediaSample* held = Get();
    std::atomic<bool> returned{false};
    auto waiter = std::async(std::launch::async, [&] {
        IMediaSample* sample = nullptr;
        HRESULT hr = allocator_->GetBuffer(&sample, nullptr, nullptr, 0);
        // Read right after GetBuffer returns. The main thread sets the flag before it releases the
        // sample, so a call that waited for that sample finds it true, and one that came back
        // early would find it false.
        const bool afterReturn = returned.load();
        if (sample) sample->Release();
        return std::make_pair(hr, afterReturn);
    });
    // Gives the waiter time to reach GetBuffer and block while the only sample is out.
    std::this_thread::sleep_for(20ms);
    returned = true;
    held->Release();
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    const auto [hr, afterReturn] = waiter.get();
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(afterReturn);
}

TEST_F(AllocatorTest, DecommitReleasesEveryWaiterPromptly)
{
    Commit(1, 16);
    IMediaSample* held = Get();
    std::vector<std::future<HRESULT>> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.push_back(std::async(std::launch::async, [&] {
            IMediaSample* sample = nullptr;
            HRESULT hr = allocator_->GetBuffer(&sample, nullptr, nullptr, 0);
            if (sample) sample->Release();
            return hr;
        }));
    }
    std::this_thread::sleep_for(20ms); // let them block; one still arriving fails the same way
    ASSERT_EQ(allocator_->Decommit(), S_OK);
    for (auto& waiter : waiters) {
        ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(waiter.get(), VFW_E_NOT_COMMITTED);
    }
    // Held until every waiter has answered, so it was Decommit and not a returned sample that woke
    // them.
    held->Release();
}

// Several threads cycle samples of a small pool; a buffer is never held by
// two of them at once, and the pool drains at the end.
TEST_F(AllocatorTest, ConcurrentCyclesNeverShareABuffer)
{
    Commit(2, 64);
    constexpr int kThreads = 4, kCycles = 5000;
    std::vector<std::thread> threads;
    std::atomic<int> clashes{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCycles; ++i) {
                IMediaSample* sample = nullptr;
                // Four threads share two buffers and pass no flags, so some of them regularly wait
                // here for a sample to come back.
                if (allocator_->GetBuffer(&sample, nullptr, nullptr, 0) != S_OK) return;
                BYTE* data = nullptr;
                sample->GetPointer(&data);
                // Each thread writes its own value, 1 to 4, over the whole buffer and yields
                // before reading it back. A buffer held by two threads would then show the other's
                // value and count as a clash.
                std::memset(data, t + 1, 64);
                std::this_thread::yield();
                for (int b = 0; b < 64; ++b)
                    if (data[b] != t + 1) ++clashes;
                sample->Release();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(allocator_->Decommit(), S_OK);
    // All samples were back before Decommit, so it frees both buffers itself.
    EXPECT_EQ(Buffers(), 0);
}

// Getters (waiting and not) race one thread that decommits and commits again
// and again: every GetBuffer answers S_OK, VFW_E_NOT_COMMITTED or (not
// waiting) VFW_E_TIMEOUT, no buffer is held twice, and every buffer, also
// those out across a Decommit, is freed at the end.
TEST_F(AllocatorTest, GettersRaceDecommitAndCommit)
{
    constexpr LONG kPool = 2;
    constexpr int kThreads = 4, kCycles = 300;
    Commit(kPool, 32);
    std::atomic<bool> stop{false};
    std::atomic<int> clashes{0}, unexpected{0}, taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Threads 0 and 2 wait for a sample; threads 1 and 3 do not, and only those two may
            // see a time-out.
            const DWORD flags = (t % 2) ? AM_GBF_NOWAIT : 0;
            while (!stop.load()) {
                IMediaSample* sample = nullptr;
                const HRESULT hr = allocator_->GetBuffer(&sample, nullptr, nullptr, flags);
                if (hr != S_OK) {
                    // VFW_E_NOT_COMMITTED is expected between a Decommit and the next Commit. A
                    // time-out from a waiting call, or any other failure, counts as unexpected.
                    if (hr != VFW_E_NOT_COMMITTED && !(flags && hr == VFW_E_TIMEOUT)) ++unexpected;
                    std::this_thread::yield();
                    continue;
                }
                ++taken;
                BYTE* data = nullptr;
                sample->GetPointer(&data);
                std::memset(data, t + 1, 32);
                std::this_thread::yield(); // a Decommit may come while it is out
                for (int b = 0; b < 32; ++b)
                    if (data[b] != t + 1) ++clashes;
                sample->Release();
            }
        });
    }
    for (int i = 0; i < kCycles; ++i) {
        // Let some samples go round in each committed spell.
        for (const int before = taken.load(); taken.load() < before + 4;)
            std::this_thread::yield();
        // The loop above waits for four more successful requests, for example until taken reaches
        // 14 when it read 10, so Decommit always interrupts a pool in use.
        EXPECT_EQ(allocator_->Decommit(), S_OK);
        EXPECT_EQ(allocator_->Commit(), S_OK);
    }
    // Set before the last Decommit, so that a getter woken with VFW_E_NOT_COMMITTED finds it and
    // leaves its loop instead of asking again.
    stop = true;
    EXPECT_EQ(allocator_->Decommit(), S_OK); // releases any getter still waiting
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(unexpected.load(), 0);
    // Checked after the joins because a sample that was out during the last Decommit is freed only
    // when its thread releases it.
    EXPECT_EQ(Buffers(), 0);
}

} // namespace
