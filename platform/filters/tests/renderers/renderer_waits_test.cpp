// Every wait of both renderers is broken by Stop and by BeginFlush: a sample
// held for its time, and end of stream held for the end of the last sample.
// A broken end-of-stream wait never completes the stream.
#include "renderer_fixture.h"

#include <chrono>
#include <gtest/gtest.h>

namespace renderers::testing {
namespace {

constexpr REFERENCE_TIME kSecond = 10000000;

enum class Renderer { Video, Audio };
enum class Waiting { Sample, EndOfStream };
enum class Breaker { Stop, BeginFlush };

struct WaitCase {
    Renderer renderer;
    Waiting waiting;
    Breaker breaker;
};

std::string Name(const ::testing::TestParamInfo<WaitCase>& info)
{
    const WaitCase& c = info.param;
    return std::string(c.renderer == Renderer::Video ? "Video" : "Audio") +
           (c.waiting == Waiting::Sample ? "Sample" : "EndOfStream") +
           (c.breaker == Breaker::Stop ? "Stop" : "BeginFlush");
}

class RendererWaitTest : public RendererTest, public ::testing::WithParamInterface<WaitCase> {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        framework::MediaTypeRecord type;
        if (GetParam().renderer == Renderer::Video) {
            VideoType(MEDIASUBTYPE_RGB565, 16, 16, &type);
            bytes_ = 16 * 16 * 2;
        } else {
            PcmType(2, 44100, &type); // no device in tests: paced by the clock
            bytes_ = 44100 * 4;       // one second, whatever the times say
        }
        Make(GetParam().renderer == Renderer::Video ? CLSID_VideoRenderer : CLSID_AudioRender, type, bytes_);
    }

    LONG bytes_ = 0;
};

TEST_P(RendererWaitTest, BreaksTheWait)
{
    Connect();
    RunIn(0);
    std::atomic<bool> delivered{false};
    HRESULT result = E_FAIL;
    Feed([&] {
        // A sample ten seconds ahead, or one due now that lasts a second or more.
        bool sample = GetParam().waiting == Waiting::Sample;
        REFERENCE_TIME begin = sample ? 10 * kSecond : 0;
        result = source->Deliver(begin, 11 * kSecond, Silence(bytes_));
        delivered = true;
        if (!sample) source->EndOfStream();
    });
    if (GetParam().waiting == Waiting::EndOfStream) {
        ASSERT_TRUE(PumpUntil([&] { return delivered.load(); }, kLimitMs));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let it settle into its wait
    auto breakAt = std::chrono::steady_clock::now();
    if (GetParam().breaker == Breaker::Stop) {
        EXPECT_EQ(renderer->Stop(), S_OK);
    } else {
        EXPECT_EQ(input->BeginFlush(), S_OK);
    }
    ASSERT_TRUE(JoinFeeder(kLimitMs)) << "the wait was not broken";
    EXPECT_LT(std::chrono::steady_clock::now() - breakAt, std::chrono::milliseconds(1000));
    if (GetParam().waiting == Waiting::Sample) {
        EXPECT_EQ(result, S_FALSE);
    }
    EXPECT_EQ(graph.Count(EC_COMPLETE), 0);
    if (GetParam().breaker == Breaker::BeginFlush) {
        EXPECT_EQ(input->EndFlush(), S_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, RendererWaitTest,
    ::testing::Values(WaitCase{Renderer::Video, Waiting::Sample, Breaker::Stop},
                      WaitCase{Renderer::Video, Waiting::Sample, Breaker::BeginFlush},
                      WaitCase{Renderer::Video, Waiting::EndOfStream, Breaker::Stop},
                      WaitCase{Renderer::Video, Waiting::EndOfStream, Breaker::BeginFlush},
                      WaitCase{Renderer::Audio, Waiting::Sample, Breaker::Stop},
                      WaitCase{Renderer::Audio, Waiting::Sample, Breaker::BeginFlush},
                      WaitCase{Renderer::Audio, Waiting::EndOfStream, Breaker::Stop},
                      WaitCase{Renderer::Audio, Waiting::EndOfStream, Breaker::BeginFlush}),
    Name);

} // namespace
} // namespace renderers::testing
