// NullRenderer: the renderer that `corvane-cli run --no-video` puts in place
// of each video renderer. Its one input pin takes any media type, counts the
// samples and bytes it receives and drops them at once (no clock, no window),
// and tells the graph EC_COMPLETE at the end of the stream, so a run ends as
// it would with the renderer it replaces. A filter of corvane-cli's own, made
// in the process and never registered.
#pragma once

#include <framework/com_ref.h>
#include <framework/filter_base.h>

#include <atomic>
#include <cstdint>

namespace cli {

class NullRendererPin;

class NullRenderer final : public framework::FilterBase {
public:
    // A new renderer with one reference, held by the ComRef; *renderer (if
    // asked for) borrows it for reading the counts.
    static framework::ComRef<IBaseFilter> Make(NullRenderer** renderer);
    ~NullRenderer() override;

    int PinCount() override { return 1; }
    framework::PinBase* PinAt(int index) override;

    // Counts since creation; safe from any thread.
    int64_t Samples() const { return samples_.load(std::memory_order_relaxed); }
    int64_t Bytes() const { return bytes_.load(std::memory_order_relaxed); }

private:
    friend class NullRendererPin;
    NullRenderer();

    framework::CriticalSection lock_;
    NullRendererPin* pin_ = nullptr;
    std::atomic<int64_t> samples_{0};
    std::atomic<int64_t> bytes_{0};
};

} // namespace cli
