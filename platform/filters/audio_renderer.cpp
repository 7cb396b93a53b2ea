// AudioRenderer: PCM to the device or paced by the clock, and the graph clock.
#include "audio_renderer.h"

#include <cstdio>
#include <mutex>
#include <new>

namespace stockfilters {
namespace {

// Plays incoming PCM by queueing it on an audio device, or by waiting out each sample's time when
// there is none. SetMediaType stores the format, StreamingStarted opens a device for it, and
// RunningFrom ties the clock to the device and then lets it play. The streaming thread shares this
// state with the state changes under deviceLock_, which is let go before each wait so that a stop
// or flush can get in. originTime_ and originBytes_ tie a byte count to a stream time, from which
// the clock is set again when a run resumes.
const REGPINTYPES kAudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const REGFILTERPINS kAudioPins[] = {
    {const_cast<LPWSTR>(u"Audio Input pin (rendered)"), TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1,
     kAudioTypes},
};

void ReportNoDevice(const std::string& reason)
{
    // The flag is one for the whole process, so a second renderer, or a later failure for another
    // reason, prints nothing.
    static std::once_flag once;
    std::call_once(once, [&] {
        std::fprintf(stderr, "Audio Renderer: %s; pacing by the system clock\n", reason.c_str());
    });
}

} // namespace

const framework::FilterSetup AudioRenderer::kSetup = {&CLSID_AudioRender, u"Audio Renderer", MERIT_PREFERRED,
                                                      1, kAudioPins};

framework::ComObjectBase* AudioRenderer::Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) AudioRenderer(outer);
    if (!filter) return nullptr;
    // These failures are told through hr with the object still returned; only a failed allocation
    // returns null.
    if (!filter->Constructed())
        *hr = E_OUTOFMEMORY;
    else if (HRESULT clock = filter->clock_.Init(); FAILED(clock))
        *hr = clock;
    return filter;
}

AudioRenderer::AudioRenderer(IUnknown* outer)
    : RendererBase(outer, CLSID_AudioRender, u"Audio Input pin (rendered)")
{
}

AudioRenderer::~AudioRenderer()
{
    // The base's destructor releases the clock it holds; when that is this
    // filter, give it the reference SetSyncSource took back.
    if (selfClock_) AddRef();
    std::lock_guard<std::mutex> guard(deviceLock_);
    // device_ is declared after clock_ and would be destroyed before it, so the clock has to be
    // detached here first.
    CloseDeviceLocked();
}

HRESULT AudioRenderer::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IReferenceClock) return ReturnInterface(static_cast<IReferenceClock*>(this), ppv);
    return RendererBase::InnerQueryInterface(riid, ppv);
}

HRESULT AudioRenderer::SetSyncSource(IReferenceClock* clock)
{
    framework::LockGuard guard(Lock());
    // Setting this filter again while it is already the clock passes through both halves: AddRef
    // here, Release below, and the count ends where it began.
    if (selfClock_) {
        AddRef(); // the base is about to release its uncounted reference to us
        selfClock_ = false;
    }
    HRESULT hr = RendererBase::SetSyncSource(clock);
    if (SUCCEEDED(hr) && clock == static_cast<IReferenceClock*>(this)) {
        selfClock_ = true;
        Release(); // the caller still holds us: this never destroys
    }
    return hr;
}

// --- IReferenceClock ------------------------------------------------------------

HRESULT AudioRenderer::GetTime(REFERENCE_TIME* time)
{
    return clock_.GetTime(time);
}

HRESULT AudioRenderer::AdviseTime(REFERENCE_TIME base, REFERENCE_TIME stream, HEVENT event, DWORD_PTR* cookie)
{
    return clock_.AdviseTime(base, stream, event, cookie);
}

HRESULT AudioRenderer::AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period, HSEMAPHORE semaphore,
                                      DWORD_PTR* cookie)
{
    return clock_.AdvisePeriodic(start, period, semaphore, cookie);
}

HRESULT AudioRenderer::Unadvise(DWORD_PTR cookie)
{
    return clock_.Unadvise(cookie);
}

// --- Connection and device --------------------------------------------------------

HRESULT AudioRenderer::CheckMediaType(const AM_MEDIA_TYPE* mt)
{
    return ParseAudioType(*mt, nullptr);
}

HRESULT AudioRenderer::SetMediaType(const AM_MEDIA_TYPE* mt)
{
    AudioFormat format;
    HRESULT hr = ParseAudioType(*mt, &format);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(deviceLock_);
    // The same format set again keeps the device; reopening it would drop what is queued.
    bool changed = !hasFormat_ || !(format_ == format);
    format_ = format;
    hasFormat_ = true;
    // A new format in mid-stream needs the device opened again for it.
    if (changed && device_) {
        OpenDeviceLocked();
        // The new device is paused and no state change is coming to start it, so a run in progress
        // has to do so here.
        if (running_) StartPlayingLocked();
    }
    return S_OK;
}

void AudioRenderer::BreakConnection()
{
    std::lock_guard<std::mutex> guard(deviceLock_);
    // From here RenderSample accepts samples without playing them, until SetMediaType sets a
    // format again.
    hasFormat_ = false;
    CloseDeviceLocked();
}

void AudioRenderer::OpenDeviceLocked()
{
    CloseDeviceLocked();
    std::string reason;
    device_ = AudioDevice::Open(format_, &reason);
    if (!device_) ReportNoDevice(reason);
    // A new device counts its bytes from 0, so an origin taken from the old one would not fit it.
    originTime_ = 0;
    originBytes_ = 0;
}

void AudioRenderer::CloseDeviceLocked()
{
    clock_.StopFollowing(); // before the device goes: the clock reads it
    device_.reset();
}

// The clock follows the device from the next byte it plays, which sounds at
// run start plus that byte's stream time.
void AudioRenderer::StartPlayingLocked()
{
    if (!device_) return;
    uint64_t consumed = device_->ConsumedBytes();
    // At 192000 bytes a second, with originTime_ 20000000, originBytes_ 0 and 96000 bytes
    // consumed, this gives 25000000, or 2.5 s. The test keeps the unsigned difference from
    // wrapping while bytes queued before the origin are still unplayed.
    REFERENCE_TIME streamTime =
        originTime_ + (consumed > originBytes_ ? format_.Duration(consumed - originBytes_) : 0);
    // Follow reads the byte count as its anchor, so it comes before SetPlaying: a playing device
    // could already have moved past the count used for streamTime.
    clock_.Follow(device_.get(), runStart_ + streamTime);
    device_->SetPlaying(true);
}

// --- State changes ------------------------------------------------------------------

void AudioRenderer::StreamingStarted()
{
    std::lock_guard<std::mutex> guard(deviceLock_);
    nextStart_ = 0;
    // A stop leaves the device open, so a restart in the same format reuses it. If opening failed
    // before, each new start tries again.
    if (hasFormat_ && (!device_ || !(device_->Format() == format_))) OpenDeviceLocked();
}

void AudioRenderer::RunningFrom(REFERENCE_TIME start)
{
    std::lock_guard<std::mutex> guard(deviceLock_);
    running_ = true;
    runStart_ = start;
    StartPlayingLocked();
}

void AudioRenderer::PausedFromRunning()
{
    std::lock_guard<std::mutex> guard(deviceLock_);
    running_ = false;
    // A paused device with data queued does not look starved to NowLocked, so a clock still
    // following it would be held near the stalled audio.
    clock_.StopFollowing();
    if (device_) device_->SetPlaying(false);
}

void AudioRenderer::StreamingStopped()
{
    std::lock_guard<std::mutex> guard(deviceLock_);
    running_ = false;
    clock_.StopFollowing();
    nextStart_ = 0;
    if (!device_) return;
    device_->SetPlaying(false);
    device_->Clear();
}

void AudioRenderer::Flushed()
{
    std::lock_guard<std::mutex> guard(deviceLock_);
    nextStart_ = 0;
    // The queue is now empty, so the next sample sets a new origin in RenderSample; the old one
    // needs no reset here.
    if (device_) device_->Clear();
}

// --- The streaming thread ----------------------------------------------------------------

HRESULT AudioRenderer::RenderSample(IMediaSample* sample, const SampleTimes& times)
{
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
    LONG length = sample->GetActualDataLength();
    REFERENCE_TIME start, stop;
    bool queued = false;
    {
        std::lock_guard<std::mutex> guard(deviceLock_);
        if (!hasFormat_) return S_OK;
        // Cuts to whole frames: 1003 bytes with a blockAlign of 4 become 1000. A zero or negative
        // length becomes 0.
        uint32_t bytes = length > 0 ? static_cast<uint32_t>(length - length % format_.blockAlign) : 0;
        start = times.timed ? times.start : nextStart_;
        stop = start + format_.Duration(bytes);
        nextStart_ = stop;
        if (device_) {
            // Samples that follow on keep the old origin and are timed by their bytes alone. After
            // a gap the byte count no longer tells the stream time, so the pair is taken anew.
            if (device_->QueuedBytes() == 0 || sample->IsDiscontinuity() == S_OK) {
                originTime_ = start;
                // Read before Queue adds this sample, so the total is the position of its first
                // byte.
                originBytes_ = device_->TotalBytes();
            }
            queued = device_->Queue(data, bytes);
        }
    }
    // A sample that the device refused falls through and is paced by the clock.
    if (queued) return WaitForRoom();
    // No device: the sample "plays" from its start time to its end.
    if (WaitForStreamTime(start) != S_OK) return S_FALSE;
    NoteEndTime(stop);
    return S_OK;
}

HRESULT AudioRenderer::WaitForRoom()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(deviceLock_);
            // device_ is tested on each pass because a disconnection can close it during the wait.
            // At 192000 bytes a second the limit is 48000 bytes.
            if (!device_ || format_.Duration(device_->QueuedBytes()) <= kMaxQueued) return S_OK;
        }
        if (WaitFor(kPollMs) != S_OK) return S_FALSE;
    }
}

HRESULT AudioRenderer::WaitForEnd()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(deviceLock_);
            if (!device_) break;
            // An empty queue while paused is not the end; completion waits for the run.
            if (running_ && device_->QueuedBytes() == 0) return S_OK;
        }
        if (WaitFor(kPollMs) != S_OK) return S_FALSE;
    }
    return RendererBase::WaitForEnd();
}

} // namespace stockfilters
