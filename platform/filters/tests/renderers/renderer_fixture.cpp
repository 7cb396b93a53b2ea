/*
 * Pairs a renderer with a source, runs both on one clock and feeds samples from a second thread.
 * Make comes first, then Connect, RunIn and Feed. The feeder signals its end through a shared
 * atomic flag, which JoinFeeder polls because std::thread has no timed join.
 */
#include "renderer_fixture.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace renderers::testing {

void RendererTest::Make(REFCLSID rendererClass, const AM_MEDIA_TYPE& type, LONG bufferSize)
{
    ASSERT_EQ(
        CoCreateInstance(rendererClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.OutVoid()),
        S_OK);
    auto pins = stockfilters::testing::PinsOf(renderer.get());
    ASSERT_EQ(pins.size(), 1u);
    input = pins[0];
    sourceRef = TimedSource::Make(type, bufferSize, &source);
    ASSERT_EQ(renderer->JoinFilterGraph(&graph, u"Renderer"), S_OK);
    ASSERT_EQ(source->JoinFilterGraph(&graph, u"Source"), S_OK);
    clock = SystemClock();
    ASSERT_TRUE(clock);
}

void RendererTest::TearDown()
{
    // Stopping comes before the join because the feeder may still be blocked in a delivery. The
    // null checks cover a Make that a failed ASSERT ended early.
    if (renderer) renderer->Stop();
    if (source) source->Stop();
    JoinFeeder(kLimitMs);
    if (source) {
        source->Pin()->Disconnect();
        source->JoinFilterGraph(nullptr, nullptr);
    }
    if (input) input->Disconnect();
    if (renderer) renderer->JoinFilterGraph(nullptr, nullptr);
    input.Reset();
    renderer.Reset();
    sourceRef.Reset();
    clock.Reset();
    StockFilterTest::TearDown();
}

void RendererTest::Connect()
{
    ASSERT_EQ(source->Pin()->Connect(input.get(), nullptr), S_OK);
}

void RendererTest::RunIn(REFERENCE_TIME delay)
{
    ASSERT_EQ(renderer->SetSyncSource(clock.get()), S_OK);
    ASSERT_EQ(source->SetSyncSource(clock.get()), S_OK);
    ASSERT_TRUE(SUCCEEDED(renderer->Pause()));
    ASSERT_EQ(source->Pause(), S_OK);
    // Read after both pauses, so time spent pausing does not eat into the delay.
    start = Now(clock.get()) + delay;
    ASSERT_EQ(renderer->Run(start), S_OK);
    ASSERT_EQ(source->Run(start), S_OK);
}

void RendererTest::Feed(std::function<void()> work)
{
    // Assigning to a std::thread that is still joinable would terminate the process.
    JoinFeeder(kLimitMs);
    feederDone_ = std::make_shared<std::atomic<bool>>(false);
    feeder_ = std::thread([work = std::move(work), done = feederDone_] {
        work();
        *done = true;
    });
}

bool RendererTest::JoinFeeder(int milliseconds)
{
    if (!feeder_.joinable()) return true;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!*feederDone_ && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Taken before the forced stop, so work that ends only because of it still returns false.
    bool done = *feederDone_;
    if (!done) { // unblock it the hard way so the test can end
        if (renderer) renderer->Stop();
        if (source) source->Stop();
    }
    feeder_.join();
    return done;
}

} // namespace renderers::testing
