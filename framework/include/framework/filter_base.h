// FilterBase: the base of every filter built on the framework. It implements
// IBaseFilter (with IMediaFilter and IPersist, which share its table) and
// IAMovieSetup: graph membership, the reference clock and stream time, the
// three-state machine that drives the pins, pin lookup and events to the graph.
//
// It does not own pins: the derived filter reports them through PinCount and
// PinAt and destroys them itself. The filter lock is the derived filter's,
// handed in at construction and shared with every pin of the filter.
//
// State machine (the filter lock is held across each transition):
//
//   Stopped --Pause--> Paused        Activate on every connected pin
//   Stopped --Run----> Running       Pause (virtual), then StartRunning on connected pins
//   Paused  --Run----> Running       StartRunning on connected pins
//   Running --Pause--> Paused        no pin call
//   Paused/Running --Stop--> Stopped Deactivate on every connected pin (all are visited)
//   same-state Stop and Pause change nothing; Run while Running updates the start time.
//
// A pin that fails Activate or StartRunning aborts the transition with its
// result (pins already activated stay active); a failed Deactivate does not
// stop the others and the filter is Stopped afterwards.
#pragma once

#include <atomic>
#include <mutex>

#include <framework/class_template.h>
#include <framework/com_object_base.h>
#include <framework/critical_section.h>
#include <framework/wide_string.h>
#include <platform/dshow.h>

namespace framework {

class PinBase;

class FilterBase : public ComObjectBase, public IBaseFilter, public IAMovieSetup {
public:
    // lock: the derived filter's; it need not be usable yet during construction.
    FilterBase(IUnknown* outer, CriticalSection* lock, REFCLSID clsid);
    // Frees the name and releases the clock; the derived filter has already
    // destroyed its pins.
    ~FilterBase() override;

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;

    // Stream time now: the clock's time minus the start time of the last Run.
    // VFW_E_NO_CLOCK without a clock.
    virtual HRESULT GetStreamTime(REFERENCE_TIME& t);
    virtual LONG PinListVersion();
    virtual int PinCount() = 0;
    // The pin at index, or null. Called by streaming threads too (through
    // ReceiveCanBlock): must not take the filter lock once the pins exist.
    virtual PinBase* PinAt(int index) = 0;
    // The registration data IAMovieSetup uses; null for none.
    virtual const FilterSetup* SetupData();

    // Raises a graph event through the graph's IMediaEventSink; E_NOTIMPL
    // when the filter has none.
    HRESULT NotifyGraph(LONG code, LONG_PTR param1, LONG_PTR param2);

    FILTER_STATE CurrentState() const { return state_.load(std::memory_order_acquire); }
    bool IsStopped() const { return CurrentState() == State_Stopped; }
    CriticalSection* FilterLock() const { return lock_; }
    // Not counted; valid while the filter is in the graph.
    IFilterGraph* Graph() const { return graph_.load(std::memory_order_acquire); }
    IBaseFilter* AsBaseFilter() { return static_cast<IBaseFilter*>(this); }

    FRAMEWORK_DELEGATE_UNKNOWN

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** out) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** out) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;
    // IAMovieSetup
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;

protected:
    // Called with the filter lock held, by filters that run their own
    // transitions (the pass-through filter's Stop and Pause).
    void SetState(FILTER_STATE state) { state_.store(state, std::memory_order_release); }
    // The base transitions, for derived filters that wrap them.
    HRESULT PauseBase();

private:
    // Written under lock_; read without it by GetState and streaming checks.
    std::atomic<FILTER_STATE> state_{State_Stopped};
    // clockLock_ guards clock_ and start_ so that streaming threads can read
    // the stream time without the filter lock. Innermost: only AddRef and
    // Release of the clock happen under it. Writers hold lock_ as well.
    mutable std::mutex clockLock_;
    IReferenceClock* clock_ = nullptr;   // counted
    REFERENCE_TIME start_ = 0;
    // lock_ guards the fields below and the pins' connection state.
    const CLSID clsid_;
    CriticalSection* const lock_;
    OwnedWideString name_;
    // Not counted (the graph owns the filter); atomic since streaming threads
    // raise events while the application thread may leave the graph.
    std::atomic<IFilterGraph*> graph_{nullptr};
    std::atomic<IMediaEventSink*> eventSink_{nullptr};
    const LONG pinListVersion_ = 1;
};

}  // namespace framework
