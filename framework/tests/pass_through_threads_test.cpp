// The pass-through filter with a streaming thread: Stop never leaves a
// sample in the hook after StreamingStops, Stop releases an upstream thread
// that waits for a buffer, and racing first requests for IMediaSeeking end
// with one seeking object.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_graph.h"
#include "test_filter.h"
#include "test_pass_through.h"
#include "test_types.h"

namespace framework::testing {
namespace {

const AM_MEDIA_TYPE kA1 = MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1);

class PassThroughThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        out = source->AddOutput(u"Out");
        in = sink->AddInput(u"In");
        for (auto* f : {source.ref.get(), pt.ref.get(), sink.ref.get()}) graph.AddFilter(f, u"f");
    }
    void TearDown() override
    {
        source->Stop();
        pt->Stop();
        sink->Stop();
        for (PinBase* pin : {static_cast<PinBase*>(out), static_cast<PinBase*>(pt->In()),
                             static_cast<PinBase*>(pt->Out()), static_cast<PinBase*>(in)})
            pin->Disconnect();
        for (auto* f : {source.ref.get(), pt.ref.get(), sink.ref.get()}) graph.RemoveFilter(f);
    }
    // Connects through the graph, which reconnects after each connection
    // (with no filter lock held), as a graph manager that serialises them does.
    void ConnectAndRun()
    {
        graph.deferReconnect = true;
        ASSERT_EQ(graph.ConnectDirect(out->AsPin(), pt->In()->AsPin(), &kA1), S_OK);
        ASSERT_EQ(graph.ConnectDirect(pt->Out()->AsPin(), in->AsPin(), &kA1), S_OK);
        ASSERT_EQ(graph.reconnectsEx, 1);
        ASSERT_EQ(out->Allocator(), pt->Out()->Allocator());   // shared after the reconnection
        ASSERT_EQ(sink->Run(0), S_OK);
        ASSERT_EQ(pt->Run(0), S_OK);
        ASSERT_EQ(source->Run(0), S_OK);
    }

    ComScope com;
    FakeGraph graph;
    TestFilter::Made source = TestFilter::Make();
    TestPassThrough::Made pt = TestPassThrough::Make();
    TestFilter::Made sink = TestFilter::Make();
    TestOutputPin* out = nullptr;
    TestInputPin* in = nullptr;
};

TEST_F(PassThroughThreadsTest, StopWaitsForTheSampleInTheHook)
{
    ConnectAndRun();
    pt->process = [](IMediaSample*) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return S_OK;
    };
    std::thread streaming([this] {
        while (SUCCEEDED(out->Deliver(64))) {
        }
    });
    while (pt->processed < 5) std::this_thread::yield();
    EXPECT_EQ(pt->Stop(), S_OK);   // decommits: the streaming thread's next buffer request fails
    streaming.join();
    EXPECT_FALSE(pt->hookAfterStop);
    EXPECT_EQ(pt->stops, 1);
}

TEST_F(PassThroughThreadsTest, StopReleasesAnUpstreamThreadWaitingForABuffer)
{
    out->wanted = {1, 64, 1, 0};
    ConnectAndRun();
    IMediaSample* held = nullptr;
    ASSERT_EQ(out->GetOutputBuffer(&held, nullptr, nullptr, 0), S_OK);   // the shared pool's only buffer
    HRESULT waited = S_OK;
    std::thread streaming([&] { waited = out->Deliver(16); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pt->Stop(), S_OK);
    streaming.join();
    EXPECT_TRUE(FAILED(waited));
    held->Release();
}

// A sink that holds its samples stalls the source once the shared pool is
// empty: the connection's counters show the wait, and every sample once the
// sink lets go.
TEST_F(PassThroughThreadsTest, ASinkHoldingItsSamplesShowsAsBufferWaits)
{
    out->wanted = {2, 64, 1, 0};
    std::mutex heldLock;
    std::vector<IMediaSample*> held;
    in->onSample = [&](IMediaSample* sample) {
        sample->AddRef();
        std::lock_guard lock(heldLock);
        held.push_back(sample);
        return S_OK;
    };
    ConnectAndRun();
    const auto stats = [&] {
        PLATFORM_ALLOCATOR_STATS s{};
        EXPECT_EQ(ConnectionStats(in->AsPin(), &s), S_OK);
        return s;
    };
    std::thread streaming([&] {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out->Deliver(64), S_OK);
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (stats().bufferWaits == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    PLATFORM_ALLOCATOR_STATS s = stats();
    EXPECT_EQ(s.bufferWaits, 1);
    EXPECT_EQ(s.buffersInUse, 2);
    EXPECT_EQ(s.samples, 0);
    const auto letGo = [&] {
        std::lock_guard lock(heldLock);
        for (IMediaSample* sample : held) sample->Release();
        held.clear();
    };
    letGo();
    streaming.join();
    letGo();
    s = stats();
    EXPECT_EQ(s.samples, 3);
    EXPECT_EQ(s.bytes, 3 * 64);
    EXPECT_EQ(s.bufferWaits, 1);
    EXPECT_EQ(s.buffersInUse, 0);
}

TEST_F(PassThroughThreadsTest, RacingSeekingRequestsShareOneObject)
{
    IMediaSeeking* got[4] = {};
    std::vector<std::thread> threads;
    for (IMediaSeeking*& slot : got)
        threads.emplace_back([this, &slot] {
            ComScope threadCom;
            pt->Out()->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&slot));
        });
    for (std::thread& t : threads) t.join();
    for (IMediaSeeking* s : got) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s, got[0]);
        s->Release();
    }
}

}  // namespace
}  // namespace framework::testing
