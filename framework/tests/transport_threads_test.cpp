// Threads against the transport: a streaming thread blocked waiting for a
// buffer is released when Stop decommits the allocator.
#include <gtest/gtest.h>

#include <thread>

#include "test_filter.h"
#include "test_types.h"

namespace framework::testing {
namespace {

TEST(TransportThreadsTest, StopReleasesAThreadWaitingForABuffer)
{
    ComScope com;
    TestFilter::Made source = TestFilter::Make();
    TestFilter::Made sink = TestFilter::Make();
    TestOutputPin* out = source->AddOutput(u"Out");
    TestInputPin* in = sink->AddInput(u"In");
    out->wanted = {1, 64, 1, 0};
    const AM_MEDIA_TYPE mt = MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1);
    ASSERT_EQ(out->Connect(in->AsPin(), &mt), S_OK);
    ASSERT_EQ(source->Pause(), S_OK);

    IMediaSample* held = nullptr;
    ASSERT_EQ(out->GetOutputBuffer(&held, nullptr, nullptr, 0), S_OK);   // the only buffer
    HRESULT waited = S_OK;
    std::thread streaming([&] {
        IMediaSample* sample = nullptr;
        waited = out->GetOutputBuffer(&sample, nullptr, nullptr, 0);
        if (sample) sample->Release();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(source->Stop(), S_OK);
    streaming.join();
    EXPECT_TRUE(FAILED(waited));
    IMediaSample* late = nullptr;
    EXPECT_TRUE(FAILED(out->GetOutputBuffer(&late, nullptr, nullptr, 0)));   // fails at once now
    held->Release();
    out->Disconnect();
    in->Disconnect();
}

}  // namespace
}  // namespace framework::testing
