// RenderQuality: the video renderer's IQualProp, the figures a tool reads to
// tell whether playback keeps up: frames drawn and dropped (late beyond the
// renderer's drop limit, or too short to draw), the frame rate achieved (frames a second times
// 100, from the time between the first and the last frame drawn), the jitter
// (sample standard deviation of the time between frames drawn, ms), and the
// average sync offset with its deviation (how late each drawn frame was
// against its start time on the graph clock, ms; only frames with a time and
// a clock count).
//
// The renderer resets the figures each time it is run (the Windows CE
// behaviour; desktop renderers reset on stop instead), so they describe the
// current run; a frame drawn while paused (the cue picture) is not counted.
//
// It shares the filter's identity (IUnknown goes to the filter's outer
// unknown). The streaming thread adds frames; any thread reads. lock_ is a
// leaf lock.
#pragma once

#include <chrono>
#include <mutex>
#include <platform/dshow.h>

namespace stockfilters {

class RenderQuality final : public IQualProp {
public:
    explicit RenderQuality(IUnknown* owner) : owner_(owner) {}
    RenderQuality(const RenderQuality&) = delete;
    RenderQuality& operator=(const RenderQuality&) = delete;

    void Reset();
    // A frame drawn now; syncOffset is its lateness when it had a time and a clock.
    void FrameDrawn(bool synced, REFERENCE_TIME syncOffset);
    void FrameDropped();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE get_FramesDroppedInRenderer(int* pcFrames) override;
    HRESULT STDMETHODCALLTYPE get_FramesDrawn(int* pcFramesDrawn) override;
    HRESULT STDMETHODCALLTYPE get_AvgFrameRate(int* piAvgFrameRate) override;
    HRESULT STDMETHODCALLTYPE get_Jitter(int* iJitter) override;
    HRESULT STDMETHODCALLTYPE get_AvgSyncOffset(int* piAvg) override;
    HRESULT STDMETHODCALLTYPE get_DevSyncOffset(int* piDev) override;

private:
    using Clock = std::chrono::steady_clock;
    // Mean and sample deviation of a series (Welford's method).
    struct Series {
        long long count = 0;
        double mean = 0, squares = 0;
        void Add(double value);
        double Deviation() const;
    };
    // Reads one figure under the lock.
    template <class Read> HRESULT Answer(int* out, Read read);

    IUnknown* const owner_; // the filter's outer unknown; not counted (the filter holds this object)
    std::mutex lock_;       // leaf; guards the figures below
    int drawn_ = 0;
    int dropped_ = 0;
    Clock::time_point first_, last_; // when the first and the latest frame were drawn
    Series interval_;                // ms between frames drawn
    Series sync_;                    // ms late
};

} // namespace stockfilters
