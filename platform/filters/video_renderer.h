// VideoRenderer: the stock "Video Renderer" (CLSID_VideoRenderer). It draws
// uncompressed RGB video (VideoFormat) into a window of its own, which the
// application places through IVideoWindow (typically as a child of its video
// window: put_Owner, SetWindowPosition, put_Visible).
//
// Each sample is presented at its start time on the graph clock: Receive
// waits for it (RendererBase::WaitForStreamTime), hands the picture to the
// window and returns. A sample later than kDropLateness is not drawn; every
// sample later than kLateNotice sends a Famine quality message upstream with
// its lateness, and the first one on time again a Flood message saying so.
// In pause the first sample is drawn at once and the renderer counts as cued.
// IQualProp (RenderQuality) counts the frames drawn and dropped while running.
// The window is made on the thread that creates the filter (else on the
// first thread that calls IVideoWindow) and painted there, so that thread
// must run a message loop for frames to appear.
#pragma once

#include "video_renderer_base.h"
#include "video_renderer_control.h"
#include "video_renderer_format.h"
#include "video_renderer_quality.h"
#include "video_renderer_window.h"

#include <atomic>
#include <mutex>

namespace stockfilters {

class VideoRenderer final : public RendererBase {
public:
    static constexpr REFERENCE_TIME kDropLateness = 50 * 10000; // 50 ms
    static constexpr REFERENCE_TIME kLateNotice = 10 * 10000;   // 10 ms

    // The class table's creation function.
    static framework::ComObjectBase* Create(IUnknown* outer, HRESULT* hr);

    // Registration: MERIT_PREFERRED, one rendered input of RGB565, RGB24, RGB32.
    static const framework::FilterSetup kSetup;

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;
    const framework::FilterSetup* SetupData() override { return &kSetup; }

    // The connected picture's size; false while there is none.
    bool NativeSize(LONG* width, LONG* height);

    // IMediaFilter: the quality figures start afresh with each run.
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;

private:
    explicit VideoRenderer(IUnknown* outer);
    // The window goes with the filter: at once on its own thread, else by a
    // message it handles on that thread.
    ~VideoRenderer() override = default;

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* mt) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) override;
    void BreakConnection() override;
    HRESULT RenderSample(IMediaSample* sample, const SampleTimes& times) override;
    void SampleCued(IMediaSample* sample) override;
    void StreamingStarted() override;
    void StreamingStopped() override;

    // True when the picture went to the window.
    bool Present(IMediaSample* sample);
    void ReportLateness(REFERENCE_TIME late, const SampleTimes& times);

    VideoWindow window_;
    VideoWindowControl control_{*this, window_};
    RenderQuality quality_{Owner()};
    // formatLock_ (innermost) guards format_: set while connecting, or by the
    // streaming thread when a sample brings a new type; read per frame.
    std::mutex formatLock_;
    VideoFormat format_;
    bool hasFormat_ = false;
    // The last quality message said "late"; streaming thread, reset on Stop.
    std::atomic<bool> lateReported_{false};
};

} // namespace stockfilters
