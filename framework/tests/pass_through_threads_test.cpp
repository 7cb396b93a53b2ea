// The pass-through filter with a streaming thread: Stop never leaves a
// sample in the hook after StreamingStops, Stop releases an upstream thread
// that waits for a buffer, and racing first requests for IMediaSeeking end
// with one seeking object.
#include <gtest/gtest.h>

#include <thread>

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
