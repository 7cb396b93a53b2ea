// RendererBase: what the two stock renderers ("Video Renderer" and "Audio
// Renderer") share: one rendered input pin, cueing in pause, waits on the
// graph clock that Stop and flushes always break, end of stream answered with
// EC_COMPLETE once everything has been played, IAMFilterMiscFlags (a
// renderer), and seeking through the platform's seeking pass-through
// (CLSID_SeekingPassThru, aggregated, Init(TRUE, input pin)).
//
// A derived renderer supplies the type test and the rendering of one sample
// (RenderSample, on the upstream streaming thread), and may hook the state
// changes. A typical RenderSample waits for the sample's time and presents it:
//
//   HRESULT hr = WaitForStreamTime(times.start);   // S_FALSE: stopped or flushing
//   if (hr != S_OK) return S_FALSE;
//   ... present ...
//
// States and their duties (filter lock held, then the stream lock):
//   Stopped -> Paused   pins activated; "cued" only once a sample (or end of
//                       stream) has arrived: GetState answers
//                       VFW_S_STATE_INTERMEDIATE and Pause S_FALSE until then
//   Paused  -> Running  run start stored; waiting samples are scheduled on it
//   Running -> Paused   waits go back to waiting for Run
//   any     -> Stopped  waits break, allocator decommitted, cue and end of
//                       stream forgotten
// BeginFlush breaks the waits as Stop does and forgets the cue; EndFlush lets
// samples in again.
//
// Locks, in this order: 1. the filter lock (state changes, connections);
// 2. streamLock_ (cue, end of stream, run start, the clock pointer). The
// streaming thread takes only the stream lock, and never holds it while it
// waits or calls another filter. Waits assume one streaming thread, the
// upstream pin's, as DirectShow delivers.
#pragma once

#include "lazy_seeking.h"
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <framework/com_ref.h>
#include <framework/filter_base.h>
#include <framework/input_pin_base.h>
#include <mutex>

namespace stockfilters {

class RendererBase;

// A sample's times as the input checks recorded them.
struct SampleTimes {
    bool timed = false;     // a start time is set
    bool stopValid = false; // so is the stop time
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
};

// The renderer's one input pin: it offers no types of its own and hands
// samples, end of stream and flushes to its filter.
class RendererInputPin final : public framework::InputPinBase {
public:
    RendererInputPin(RendererBase* filter, framework::CriticalSection* lock, const WCHAR* name);

    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT AdoptType(const AM_MEDIA_TYPE* mt) override;
    HRESULT ReleasePeer() override;
    HRESULT ProposeType(int index, framework::MediaTypeRecord* mt) override;

    // IPin
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    // IMemInputPin
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    // A renderer holds samples until their time.
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_OK; }

private:
    RendererBase* const renderer_;
};

class RendererBase : public framework::FilterBase, public IAMFilterMiscFlags {
public:
    // Leaves InputPin() null when memory runs out; Create functions check it.
    RendererBase(IUnknown* outer, REFCLSID clsid, const WCHAR* pinName);
    // Releases the seeking object and deletes the pin, on the releasing thread.
    ~RendererBase() override;

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;
    int PinCount() override { return 1; }
    framework::PinBase* PinAt(int index) override;
    RendererInputPin* InputPin() const { return pin_; }
    // False when construction could not make the pin or the events.
    bool Constructed() const;

    FRAMEWORK_DELEGATE_UNKNOWN

    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    // Paused and not cued yet: waits up to the time-out for a sample, then
    // VFW_S_STATE_INTERMEDIATE.
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    // IAMFilterMiscFlags
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

protected:
    // Hooks, in slot order. The connection hooks run under the filter lock
    // while Stopped; CheckMediaType also for QueryAccept and type changes.
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* mt) = 0;
    // The pin's type, at connection or when a sample carries a new one (then
    // on the streaming thread).
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) = 0;
    virtual void BreakConnection() {}
    // Renders one sample that passed the input checks; streaming thread.
    virtual HRESULT RenderSample(IMediaSample* sample, const SampleTimes& times) = 0;
    // The first sample of a pause arrived (before RenderSample); streaming thread.
    virtual void SampleCued(IMediaSample* sample) {}
    // Blocks until everything received has been played: S_OK, or S_FALSE when
    // a stop or flush broke the wait. By default: until the end time noted.
    virtual HRESULT WaitForEnd();
    // State changes, called with the filter lock held after the change.
    virtual void StreamingStarted() {}                // Stopped -> Paused
    virtual void RunningFrom(REFERENCE_TIME start) {} // -> Running
    virtual void PausedFromRunning() {}
    virtual void StreamingStopped() {}
    // BeginFlush, after the waits were broken.
    virtual void Flushed() {}

    // Services for the streaming thread.
    // Waits until stream time t on the graph clock while running (at once
    // without a clock or when t has passed); waits for Run while paused.
    // S_OK when due, S_FALSE when Stop or a flush broke the wait.
    HRESULT WaitForStreamTime(REFERENCE_TIME t);
    // Sleeps ms unless broken: S_OK, or S_FALSE when stopped or flushing.
    HRESULT WaitFor(DWORD ms);
    // Stream time now (clock minus run start); false without a clock or
    // while not running.
    bool StreamTimeNow(REFERENCE_TIME* now);
    // Everything up to t has been handed out; WaitForEnd waits for it.
    void NoteEndTime(REFERENCE_TIME t);
    bool Breaking() const;
    bool IsCued();
    HRESULT PassQualityUpstream(const Quality& q);
    framework::CriticalSection* Lock() { return &filterLock_; }

private:
    friend class RendererInputPin;

    HRESULT ReceiveSample(IMediaSample* sample);
    HRESULT EndOfStreamArrived();
    HRESULT BeginFlushArrived();
    // Wakes the waits (stream lock held).
    void WakeLocked();
    // Forgets the cue and the end of stream (stream lock held).
    void ResetStreamLocked();

    framework::CriticalSection filterLock_; // lock 1, shared with the pin
    RendererInputPin* pin_ = nullptr;
    LazySeeking seeking_;

    // Lock 2. Guards the fields below; changed states notify cueChanged_ and
    // set wake_.
    std::mutex streamLock_;
    std::condition_variable cueChanged_;
    bool cued_ = false;                  // a sample or end of stream came since the last stop or flush
    bool endOfStream_ = false;           // end of stream came since the last stop or flush
    REFERENCE_TIME runStart_ = 0;        // of the last Run
    REFERENCE_TIME endTime_ = INT64_MIN; // end of the last sample handed out
    IReferenceClock* clock_ = nullptr;   // borrowed: FilterBase holds the counted reference
    // Manual-reset: set on every change a wait must see. advise_ is the
    // clock's event for one AdviseTime at a time (automatic reset).
    HANDLE wake_ = nullptr;
    HANDLE advise_ = nullptr;
};

} // namespace stockfilters
