// RendererBase and its input pin: states, cueing, clock waits, end of stream.
#include "video_renderer_base.h"

#include <new>
#include <platform/com.h>

namespace stockfilters {

using framework::ComRef;
using framework::LockGuard;

// --- The input pin -----------------------------------------------------------

RendererInputPin::RendererInputPin(RendererBase* filter, framework::CriticalSection* lock, const WCHAR* name)
    : InputPinBase(filter, lock, name), renderer_(filter)
{
}

HRESULT RendererInputPin::TestType(const AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    return renderer_->CheckMediaType(mt);
}

HRESULT RendererInputPin::AdoptType(const AM_MEDIA_TYPE* mt)
{
    // The renderer takes over the type only after the base has accepted it.
    HRESULT hr = InputPinBase::AdoptType(mt);
    if (FAILED(hr)) return hr;
    return renderer_->SetMediaType(mt);
}

HRESULT RendererInputPin::ReleasePeer()
{
    renderer_->BreakConnection();
    return InputPinBase::ReleasePeer();
}

HRESULT RendererInputPin::ProposeType(int, framework::MediaTypeRecord*)
{
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT RendererInputPin::EndOfStream()
{
    return renderer_->EndOfStreamArrived();
}

HRESULT RendererInputPin::BeginFlush()
{
    // The base goes first so that the pin already counts as flushing when BeginFlushArrived wakes
    // the waits; a wait woken earlier would find nothing changed and sleep again.
    HRESULT hr = InputPinBase::BeginFlush();
    if (FAILED(hr)) return hr;
    return renderer_->BeginFlushArrived();
}

HRESULT RendererInputPin::EndFlush()
{
    return InputPinBase::EndFlush();
}

HRESULT RendererInputPin::Receive(IMediaSample* sample)
{
    return renderer_->ReceiveSample(sample);
}

// --- The filter ----------------------------------------------------------------

RendererBase::RendererBase(IUnknown* outer, REFCLSID clsid, const WCHAR* pinName)
    : FilterBase(outer, &filterLock_, clsid)
{
    pin_ = new (std::nothrow) RendererInputPin(this, &filterLock_, pinName);
    wake_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    advise_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

RendererBase::~RendererBase()
{
    seeking_.Reset(); // before the pin it forwards through
    delete pin_;
    if (wake_) CloseHandle(wake_);
    if (advise_) CloseHandle(advise_);
}

bool RendererBase::Constructed() const
{
    return pin_ && wake_ && advise_;
}

HRESULT RendererBase::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMFilterMiscFlags) return ReturnInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    if (!LazySeeking::Serves(riid)) return FilterBase::InnerQueryInterface(riid, ppv);
    // A renderer: its input pin leads upstream.
    return seeking_.QueryInterface(Owner(), TRUE, pin_->AsPin(), riid, ppv);
}

framework::PinBase* RendererBase::PinAt(int index)
{
    return index == 0 ? pin_ : nullptr;
}

// Asked again after each wake-up, because wake_ says only that something changed, not what.
bool RendererBase::Breaking() const
{
    return IsStopped() || pin_->IsFlushing();
}

// Two kinds of waiter need two signals: the streaming thread sleeps on the event, GetState callers
// on the condition variable.
void RendererBase::WakeLocked()
{
    SetEvent(wake_);
    cueChanged_.notify_all();
}

void RendererBase::ResetStreamLocked()
{
    cued_ = false;
    endOfStream_ = false;
    // The lowest value lets NoteEndTime accept any first time, and makes an end of stream without
    // timed samples due at once when running.
    endTime_ = INT64_MIN;
}

bool RendererBase::IsCued()
{
    std::lock_guard<std::mutex> guard(streamLock_);
    return cued_;
}

// --- State changes ---------------------------------------------------------------

HRESULT RendererBase::Stop()
{
    LockGuard guard(&filterLock_);
    if (IsStopped()) return S_OK;
    // The state must change before WakeLocked, or a woken wait would still see the old state and
    // go back to sleep.
    HRESULT hr = FilterBase::Stop();
    {
        std::lock_guard<std::mutex> stream(streamLock_);
        ResetStreamLocked();
        WakeLocked();
    }
    // Called without streamLock_, which is not recursive, so a hook may use the services that take
    // it.
    StreamingStopped();
    return hr;
}

HRESULT RendererBase::Pause()
{
    LockGuard guard(&filterLock_);
    // Read now because PauseBase changes the state, and the hooks below depend on where the pause
    // came from.
    FILTER_STATE before = CurrentState();
    if (before == State_Stopped) {
        // Before the state changes, so that a first sample is never forgotten.
        std::lock_guard<std::mutex> stream(streamLock_);
        ResetStreamLocked();
    }
    HRESULT hr = PauseBase();
    if (FAILED(hr)) return hr;
    bool cued = false;
    bool connected = pin_->IsConnected();
    {
        std::lock_guard<std::mutex> stream(streamLock_);
        if (!connected) cued_ = true; // nothing will come to cue on
        // A wait scheduled while running wakes here, cancels its advise and goes back to waiting
        // for Run.
        WakeLocked();
        cued = cued_;
    }
    // An unconnected renderer takes part in the graph's state but streams
    // nothing: its window stays hidden and no device opens.
    if (before == State_Stopped && connected) StreamingStarted();
    if (before == State_Running) PausedFromRunning();
    return cued ? S_OK : S_FALSE;
}

HRESULT RendererBase::Run(REFERENCE_TIME start)
{
    LockGuard guard(&filterLock_);
    {
        // Before the state changes: a sample that sees Running must see its start.
        std::lock_guard<std::mutex> stream(streamLock_);
        runStart_ = start;
    }
    HRESULT hr = FilterBase::Run(start); // pauses first (our Pause) when stopped
    if (FAILED(hr)) return hr;
    {
        std::lock_guard<std::mutex> stream(streamLock_);
        // Woken after the state change, a sample held in pause goes round its loop again and is
        // scheduled from the new runStart_.
        WakeLocked();
    }
    RunningFrom(start);
    return S_OK;
}

HRESULT RendererBase::GetState(DWORD timeout, FILTER_STATE* state)
{
    if (!state) return E_POINTER;
    std::unique_lock<std::mutex> stream(streamLock_);
    auto ready = [this] { return cued_ || CurrentState() != State_Paused; };
    // INFINITE has its own branch because wait_for would take it as a finite number of
    // milliseconds. After this wait ready() holds, so the timed one is skipped; a time-out of 0
    // only polls.
    if (!ready() && timeout == INFINITE) cueChanged_.wait(stream, ready);
    if (!ready() && timeout != 0) cueChanged_.wait_for(stream, std::chrono::milliseconds(timeout), ready);
    *state = CurrentState();
    return ready() ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

HRESULT RendererBase::SetSyncSource(IReferenceClock* clock)
{
    LockGuard guard(&filterLock_);
    {
        std::lock_guard<std::mutex> stream(streamLock_);
        clock_ = clock; // the base takes the counted reference below
    }
    return FilterBase::SetSyncSource(clock);
}

// --- The streaming thread ------------------------------------------------------------

HRESULT RendererBase::ReceiveSample(IMediaSample* sample)
{
    HRESULT hr = pin_->CheckSample(sample);
    // Any answer but S_OK, success codes included, goes back upstream as it is, and the sample
    // neither cues nor renders.
    if (hr != S_OK) return hr;
    const AM_SAMPLE2_PROPERTIES& props = pin_->SampleProperties();
    // The new type is adopted before the sample is cued or rendered, since its bytes are already
    // in that format. If it is refused, the sample does not complete the pause.
    if ((props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props.pMediaType) {
        hr = SetMediaType(props.pMediaType);
        if (FAILED(hr)) return hr;
    }
    bool firstOfPause = false;
    {
        std::lock_guard<std::mutex> stream(streamLock_);
        if (endOfStream_) return VFW_E_SAMPLE_REJECTED_EOS;
        // Worked out before cued_ is set. A first sample that arrives while already running sets
        // the cue but is not passed to SampleCued, as RenderSample will present it in its time.
        firstOfPause = !cued_ && CurrentState() == State_Paused;
        if (!cued_) {
            cued_ = true;
            cueChanged_.notify_all();
        }
    }
    // The lock is released by now, because the hook may draw or take it again.
    if (firstOfPause) SampleCued(sample);
    SampleTimes times;
    times.timed = (props.dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
    times.stopValid = (props.dwSampleFlags & AM_SAMPLE_STOPVALID) != 0;
    times.start = props.tStart;
    times.stop = props.tStop;
    return RenderSample(sample, times);
}

HRESULT RendererBase::EndOfStreamArrived()
{
    {
        std::lock_guard<std::mutex> stream(streamLock_);
        if (IsStopped()) return VFW_E_WRONG_STATE;
        if (pin_->IsFlushing()) return S_FALSE;
        // A repeated end of stream is accepted but ignored, so EC_COMPLETE is not sent twice for
        // one stream.
        if (endOfStream_) return S_OK;
        endOfStream_ = true;
        cued_ = true; // nothing more will come: the pause is complete
        cueChanged_.notify_all();
    }
    // A stop or flush during the wait means the stream never completed.
    if (WaitForEnd() == S_OK) NotifyGraph(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(AsBaseFilter()));
    return S_OK;
}

HRESULT RendererBase::BeginFlushArrived()
{
    {
        std::lock_guard<std::mutex> stream(streamLock_);
        // With the cue forgotten, the first sample after a flush in pause goes to SampleCued
        // again, which puts the new position on screen.
        ResetStreamLocked();
        WakeLocked();
    }
    Flushed();
    return S_OK;
}

HRESULT RendererBase::WaitForEnd()
{
    REFERENCE_TIME end;
    {
        std::lock_guard<std::mutex> stream(streamLock_);
        // Copied so that the wait runs without the lock, which Stop and BeginFlush need in order
        // to break it.
        end = endTime_;
    }
    return WaitForStreamTime(end);
}

void RendererBase::NoteEndTime(REFERENCE_TIME t)
{
    std::lock_guard<std::mutex> stream(streamLock_);
    // Only a later time moves the end, so a sample that ends before an earlier one cannot cut the
    // wait short.
    if (t > endTime_) endTime_ = t;
}

bool RendererBase::StreamTimeNow(REFERENCE_TIME* now)
{
    ComRef<IReferenceClock> clock;
    REFERENCE_TIME start;
    {
        std::lock_guard<std::mutex> stream(streamLock_);
        if (CurrentState() != State_Running || !clock_) return false;
        // The counted reference keeps the clock alive once the lock is released, even if
        // SetSyncSource replaces it meanwhile.
        clock = ComRef<IReferenceClock>::Retain(clock_);
        start = runStart_;
    }
    REFERENCE_TIME t = 0;
    // Stream time is clock time less the run start: a clock at 53000000 with a start of 50000000
    // gives 3000000, or 300 ms.
    if (FAILED(clock->GetTime(&t))) return false;
    *now = t - start;
    return true;
}

// Each round checks the state under the stream lock with wake_ reset, then
// waits without the lock; a change made after the check sets wake_ again,
// so none is lost.
HRESULT RendererBase::WaitForStreamTime(REFERENCE_TIME t)
{
    for (;;) {
        ComRef<IReferenceClock> clock;
        REFERENCE_TIME start = 0;
        bool running;
        {
            std::lock_guard<std::mutex> stream(streamLock_);
            ResetEvent(wake_);
            // Tested before anything can answer S_OK, so a stopped or flushing renderer does not
            // present a sample that happens to be due.
            if (Breaking()) return S_FALSE;
            running = CurrentState() == State_Running;
            if (running && !clock_) return S_OK; // no clock: everything is due at once
            if (running) clock = ComRef<IReferenceClock>::Retain(clock_);
            start = runStart_;
        }
        DWORD_PTR cookie = 0;
        if (running) {
            REFERENCE_TIME now = 0;
            // A clock that fails counts as due: the sample is shown early rather than holding the
            // stream up for good.
            if (FAILED(clock->GetTime(&now)) || now - start >= t) return S_OK;
            ResetEvent(advise_); // a fired advise of an earlier round must not count
            // The clock sets advise_ when it reaches start + t.
            if (FAILED(clock->AdviseTime(start, t, reinterpret_cast<HEVENT>(advise_), &cookie))) return S_OK;
        }
        HANDLE handles[2] = {wake_, advise_};
        // In pause only wake_ is watched, so the sample is held without limit until Run, Stop or a
        // flush.
        DWORD woke = WaitForMultipleObjects(running ? 2 : 1, handles, FALSE, INFINITE);
        // After a wake-up the advise may still be pending; cancelled here, it cannot fire into a
        // later wait on the same event.
        if (cookie) clock->Unadvise(cookie);
        if (woke == WAIT_FAILED) return S_FALSE;
        // If both events are set, the lower index, wake_, is reported, and the next round checks
        // for a stop before the sample counts as due. Any other wake-up also goes round again.
        if (woke == WAIT_OBJECT_0 + 1) return S_OK;
    }
}

HRESULT RendererBase::WaitFor(DWORD ms)
{
    {
        std::lock_guard<std::mutex> stream(streamLock_);
        // Reset before the test, as in WaitForStreamTime, so that a stop arriving in between still
        // ends the sleep.
        ResetEvent(wake_);
        if (Breaking()) return S_FALSE;
    }
    WaitForSingleObject(wake_, ms);
    // The answer comes from the state, not from how the wait ended. Run and Pause set wake_ too,
    // so S_OK can come before ms has passed.
    return Breaking() ? S_FALSE : S_OK;
}

HRESULT RendererBase::PassQualityUpstream(const Quality& q)
{
    return pin_->PassQualityUpstream(q);
}

} // namespace stockfilters
