// AudioRenderer: the stock "Audio Renderer" (CLSID_AudioRender). It plays
// 16-bit PCM through SDL2 (AudioDevice) and is the graph's preferred clock:
// it exposes IReferenceClock (AudioClock), which follows the audio played.
//
// With a device, samples are queued in order as they come and Receive blocks
// while more than kMaxQueued is waiting; the device plays while the filter
// runs, pauses with it, and drops what is queued on Stop and flushes. End of
// stream completes (EC_COMPLETE) once the queue has drained. Without a device
// (CORVANE_AUDIO=none, no SDL audio, or the device refuses; said once on
// stderr) the renderer paces by the clock instead: each sample is held until
// its start time and end of stream completes at the last sample's end, so
// playing one second of PCM takes one second.
//
// The graph makes the renderer its clock and hands it back through
// SetSyncSource; the filter does not count that reference to itself, which
// would keep it alive for ever.
#pragma once

#include "audio_renderer_clock.h"
#include "audio_renderer_device.h"
#include "video_renderer_base.h"

#include <memory>
#include <mutex>

namespace stockfilters {

class AudioRenderer final : public RendererBase, public IReferenceClock {
public:
    static constexpr REFERENCE_TIME kMaxQueued = 250 * 10000; // 250 ms
    static constexpr DWORD kPollMs = 10;                      // while the queue is full or draining

    // The class table's creation function.
    static framework::ComObjectBase* Create(IUnknown* outer, HRESULT* hr);

    // Registration: MERIT_PREFERRED, one rendered input of PCM audio.
    static const framework::FilterSetup kSetup;

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;
    const framework::FilterSetup* SetupData() override { return &kSetup; }

    FRAMEWORK_DELEGATE_UNKNOWN

    // IMediaFilter
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    // IReferenceClock
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) override;
    HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME base, REFERENCE_TIME stream, HEVENT event,
                                         DWORD_PTR* cookie) override;
    HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period,
                                             HSEMAPHORE semaphore, DWORD_PTR* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR cookie) override;

private:
    explicit AudioRenderer(IUnknown* outer);
    // Closes the device on the releasing thread.
    ~AudioRenderer() override;

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* mt) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) override;
    void BreakConnection() override;
    HRESULT RenderSample(IMediaSample* sample, const SampleTimes& times) override;
    HRESULT WaitForEnd() override;
    void StreamingStarted() override;
    void RunningFrom(REFERENCE_TIME start) override;
    void PausedFromRunning() override;
    void StreamingStopped() override;
    void Flushed() override;

    // Device lock held for all three.
    void OpenDeviceLocked();
    void CloseDeviceLocked();
    void StartPlayingLocked();
    // Blocks while the device holds more than kMaxQueued.
    HRESULT WaitForRoom();

    AudioClock clock_;
    // Lock 3, after the filter and stream locks (clock_'s own lock is
    // taken inside it, innermost). Guards the fields below.
    std::mutex deviceLock_;
    std::unique_ptr<AudioDevice> device_;
    AudioFormat format_;
    bool hasFormat_ = false;
    bool running_ = false;
    REFERENCE_TIME runStart_ = 0;
    // Stream time of the queued byte number originBytes_ (of TotalBytes).
    REFERENCE_TIME originTime_ = 0;
    uint64_t originBytes_ = 0;
    // Where a sample without times starts: the end of the one before.
    REFERENCE_TIME nextStart_ = 0;
    // The base holds this filter as its clock without a count; filter lock.
    bool selfClock_ = false;
};

} // namespace stockfilters
