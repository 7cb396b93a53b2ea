// RendererTest: a stock renderer made through COM (CoCreateInstance, so the
// device image's registration is used), fed by a TimedSource in a graph that
// records events, with the platform system clock. Samples are fed from a
// thread of the test (Feed), since a renderer holds each one until its time.
// TearDown stops both filters (renderer first, as the graph does), joins the
// feeder, disconnects and releases everything before the leak check.
#pragma once

#include "renderer_harness.h"
#include "stock_fixture.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace renderers::testing {

class RendererTest : public stockfilters::testing::StockFilterTest {
protected:
    // Makes the renderer and a source of `type` with buffers of bufferSize.
    void Make(REFCLSID renderer, const AM_MEDIA_TYPE& type, LONG bufferSize);
    void TearDown() override;

    void Connect();
    // Pause both, then run both with stream time 0 at clock now + delay.
    void RunIn(REFERENCE_TIME delay);
    // Runs work on the feeder thread (one at a time).
    void Feed(std::function<void()> work);
    // Waits for the feeder to finish; false when it did not within ms.
    bool JoinFeeder(int milliseconds);
    REFERENCE_TIME StreamNow() { return Now(clock.get()) - start; }

    ComRef<IBaseFilter> renderer;
    ComRef<IPin> input;
    ComRef<IBaseFilter> sourceRef;
    TimedSource* source = nullptr;
    ComRef<IReferenceClock> clock;
    EventGraph graph;
    REFERENCE_TIME start = 0;

private:
    std::thread feeder_;
    std::shared_ptr<std::atomic<bool>> feederDone_;
};

} // namespace renderers::testing
