// NullRenderer: the renderer that `corvane-cli run --no-video` puts in place
// of each video renderer. Its one input pin takes any media type, counts the
// samples and bytes it receives and drops them, and tells the graph
// EC_COMPLETE at the end of the stream, so a run ends as it would with the
// renderer it replaces. Paced (the default), it holds each sample until the
// graph's clock reaches its start time, and holds it while the graph is
// paused, as the renderer it replaces would, so a clip runs for its length;
// unpaced (--fast) it takes samples as fast as they come. A filter of
// corvane-cli's own, made in the process and never registered.
//
// Threads: the streaming thread waits in Receive under pacing_ only (never
// the filter lock); Run, Stop and BeginFlush wake it.
#pragma once

#include <framework/com_ref.h>
#include <framework/filter_base.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>

namespace cli {

class NullRendererPin;

class NullRenderer final : public framework::FilterBase {
public:
    // A new renderer with one reference, held by the ComRef; *renderer (if
    // asked for) borrows it for reading the counts.
    static framework::ComRef<IBaseFilter> Make(NullRenderer** renderer, bool paced = true);
    ~NullRenderer() override;

    int PinCount() override { return 1; }
    framework::PinBase* PinAt(int index) override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE Stop() override;

    // Counts since creation; safe from any thread.
    int64_t Samples() const { return samples_.load(std::memory_order_relaxed); }
    int64_t Bytes() const { return bytes_.load(std::memory_order_relaxed); }

private:
    friend class NullRendererPin;
    explicit NullRenderer(bool paced);
    // Waits until the graph runs and its clock reaches start (stream time);
    // returns at once when stopping, flushing or unpaced.
    void WaitForTime(REFERENCE_TIME start);
    void WakeWaiter();

    framework::CriticalSection lock_;
    const bool paced_;
    // Guards stopping_; a waiting Receive sleeps on wake_. Taken before the
    // clock's lock (GetStreamTime), never under another lock.
    std::mutex pacing_;
    std::condition_variable wake_;
    bool stopping_ = false;  // a Stop is under way: a held sample goes at once
    NullRendererPin* pin_ = nullptr;
    std::atomic<int64_t> samples_{0};
    std::atomic<int64_t> bytes_{0};
};

} // namespace cli
