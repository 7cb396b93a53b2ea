// IBaseFilter, IMediaFilter, IPersist and IAMovieSetup of FilterBase.
#include <framework/filter_base.h>

#include <framework/pin_base.h>
#include <framework/pin_enumerator.h>
#include <framework/registration.h>
#include <platform/text.h>

namespace framework {

// The lock is only stored here. A derived filter may pass a member of its own, which is not
// constructed until this constructor has returned, so it must not be entered here.
FilterBase::FilterBase(IUnknown* outer, CriticalSection* lock, REFCLSID clsid)
    : ComObjectBase(outer), clsid_(clsid), lock_(lock)
{
}

FilterBase::~FilterBase()
{
    // The clock is the counted pointer here; the graph and its event sink are held uncounted and
    // need no release.
    if (clock_) clock_->Release();
}

HRESULT FilterBase::InnerQueryInterface(REFIID riid, void** ppv)
{
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer serves
    // all three.
    if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
        return ReturnInterface(static_cast<IBaseFilter*>(this), ppv);
    if (riid == IID_IAMovieSetup) return ReturnInterface(static_cast<IAMovieSetup*>(this), ppv);
    return ComObjectBase::InnerQueryInterface(riid, ppv);
}

// Takes clockLock_ instead of the filter lock, so a streaming thread can ask for the time while a
// state change holds the filter lock. The extra reference keeps the clock alive if SetSyncSource
// replaces it during GetTime. With the clock at 1,500,000 and a start of 1,000,000 the result is
// 500,000, or 50 ms.
HRESULT FilterBase::GetStreamTime(REFERENCE_TIME& t)
{
    IReferenceClock* clock = nullptr;
    REFERENCE_TIME start = 0;
    {
        std::lock_guard<std::mutex> guard(clockLock_);
        clock = clock_;
        start = start_;
        if (!clock) return VFW_E_NO_CLOCK;
        clock->AddRef();
    }
    HRESULT hr = clock->GetTime(&t);
    clock->Release();
    if (FAILED(hr)) return hr;
    t -= start;
    return S_OK;
}

LONG FilterBase::PinListVersion() { return pinListVersion_; }

const FilterSetup* FilterBase::SetupData() { return nullptr; }

HRESULT FilterBase::NotifyGraph(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    IMediaEventSink* sink = eventSink_.load(std::memory_order_acquire);
    return sink ? sink->Notify(code, param1, param2) : E_NOTIMPL;
}

HRESULT FilterBase::GetClassID(CLSID* clsid)
{
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

HRESULT FilterBase::PauseBase()
{
    LockGuard guard(lock_);
    // Pins are activated only when coming from Stopped; pausing a running filter just changes the
    // state.
    if (IsStopped()) {
        for (int i = 0; i < PinCount(); ++i) {
            PinBase* pin = PinAt(i);
            if (!pin || !pin->IsConnected()) continue;
            HRESULT hr = pin->Activate();
            if (FAILED(hr)) return hr;
        }
    }
    SetState(State_Paused);
    return S_OK;
}

HRESULT FilterBase::Pause() { return PauseBase(); }

HRESULT FilterBase::Run(REFERENCE_TIME start)
{
    LockGuard guard(lock_);
    {
        // The start time is stored before any pin starts, so stream time is already right for the
        // new run. The guard ends here because clockLock_ is not recursive and the code called
        // below may ask for the stream time.
        std::lock_guard<std::mutex> clockGuard(clockLock_);
        start_ = start;
    }
    if (IsStopped()) {
        // PauseBase enters the filter lock again on this thread, so that lock has to be recursive.
        HRESULT hr = Pause();   // the derived filter's, if it has one
        if (FAILED(hr)) return hr;
    }
    // Run on an already running filter only replaces the start time.
    if (CurrentState() != State_Running) {
        for (int i = 0; i < PinCount(); ++i) {
            PinBase* pin = PinAt(i);
            if (!pin || !pin->IsConnected()) continue;
            HRESULT hr = pin->StartRunning(start);
            if (FAILED(hr)) return hr;
        }
    }
    SetState(State_Running);
    return S_OK;
}

HRESULT FilterBase::Stop()
{
    LockGuard guard(lock_);
    HRESULT result = S_OK;
    if (!IsStopped()) {
        for (int i = 0; i < PinCount(); ++i) {
            PinBase* pin = PinAt(i);
            if (!pin || !pin->IsConnected()) continue;
            HRESULT hr = pin->Deactivate();
            // A failing pin does not end the loop: the remaining pins are still deactivated, the
            // state still becomes Stopped, and the first failure is returned.
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
    }
    SetState(State_Stopped);
    return result;
}

// The timeout is ignored, as the call reports the current state without waiting.
HRESULT FilterBase::GetState(DWORD, FILTER_STATE* state)
{
    if (!state) return E_POINTER;
    *state = CurrentState();
    return S_OK;
}

HRESULT FilterBase::SetSyncSource(IReferenceClock* clock)
{
    LockGuard guard(lock_);
    // Referenced before the old clock is released, so setting the same clock again cannot drop its
    // last reference.
    if (clock) clock->AddRef();
    IReferenceClock* old = nullptr;
    {
        std::lock_guard<std::mutex> clockGuard(clockLock_);
        old = clock_;
        clock_ = clock;
    }
    // Released outside clockLock_, since a final Release runs the clock's own code.
    if (old) old->Release();
    return S_OK;
}

HRESULT FilterBase::GetSyncSource(IReferenceClock** clock)
{
    if (!clock) return E_POINTER;
    LockGuard guard(lock_);
    // Same order as in Run and SetSyncSource: filter lock first, then clockLock_.
    std::lock_guard<std::mutex> clockGuard(clockLock_);
    *clock = clock_;
    if (clock_) clock_->AddRef();
    return S_OK;
}

HRESULT FilterBase::EnumPins(IEnumPins** out)
{
    if (!out) return E_POINTER;
    return PinEnumerator::Create(this, out);
}

HRESULT FilterBase::FindPin(LPCWSTR id, IPin** out)
{
    if (!out) return E_POINTER;
    LockGuard guard(lock_);
    // A null id skips the loop and ends as VFW_E_NOT_FOUND. The match is on the pin's name, case
    // included.
    for (int i = 0; id && i < PinCount(); ++i) {
        PinBase* pin = PinAt(i);
        if (pin && pin->Name() && lstrcmpW(pin->Name(), id) == 0) {
            *out = pin->AsPin();
            (*out)->AddRef();
            return S_OK;
        }
    }
    *out = nullptr;
    return VFW_E_NOT_FOUND;
}

HRESULT FilterBase::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info) return E_POINTER;
    CopyWideBounded(info->achName, name_.get(), MAX_FILTER_NAME);
    // The caller receives a counted graph pointer and must release it, although the filter itself
    // holds none.
    info->pGraph = Graph();
    if (info->pGraph) info->pGraph->AddRef();
    return S_OK;
}

// A null graph means the filter is leaving: both the graph and the event sink are cleared, after
// which NotifyGraph answers E_NOTIMPL.
HRESULT FilterBase::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    LockGuard guard(lock_);
    graph_.store(graph, std::memory_order_release);
    IMediaEventSink* sink = nullptr;
    if (graph && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) && sink)
        sink->Release();   // held uncounted: the graph owns the filter
    else
        sink = nullptr;
    eventSink_.store(sink, std::memory_order_release);
    if (!name_.Assign(name)) return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT FilterBase::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT FilterBase::Register() { return SetupFilter(SetupData(), true); }

HRESULT FilterBase::Unregister() { return SetupFilter(SetupData(), false); }

}  // namespace framework
