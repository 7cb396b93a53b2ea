#include "dshow/graph_control.h"

#include <algorithm>
#include <chrono>

#include <platform/sync.h>

#include "dshow/filter_graph.h"
#include "dshow/graph_order.h"
#include "dshow/graph_pins.h"

namespace platform::dshow {
namespace {

using Clock = std::chrono::steady_clock;

// How far ahead of the clock the filters are told to start, so that all of
// them have been told before the first sample is due.
constexpr REFERENCE_TIME kStartDelay = 10 * 10000; // 10 ms
// How often GetState asks again a filter that answered at once that it is
// still changing state.
constexpr DWORD kPollMs = 5;
// How long StopWhenReady lets the renderers cue.
constexpr LONG kCueWaitMs = 5000;

// The rank of a filter's answer to GetState: the worst one wins.
int Severity(HRESULT hr)
{
    if (FAILED(hr)) return 3;
    if (hr == VFW_S_STATE_INTERMEDIATE) return 2;
    if (hr == VFW_S_CANT_CUE) return 1;
    return 0;
}

DWORD Remaining(Clock::time_point deadline, bool infinite)
{
    if (infinite) return INFINITE;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? DWORD(left) : 0;
}

} // namespace

GRAPH_PART_UNKNOWN_IMPL(GraphControl)

GraphControl::GraphControl(FilterGraph& graph) : graph_(graph) {}

// --- Clock --------------------------------------------------------------------------

HRESULT GraphControl::ChooseClock()
{
    Filters all = graph_.Filters().Snapshot();
    ComRef<IReferenceClock> clock;
    IUnknown* owner = nullptr;
    for (const ComRef<IBaseFilter>& f : all) {
        if (!graph_.IsRenderer(f.get()) || !HasConnectedInput(f.get())) continue;
        if (SUCCEEDED(f->QueryInterface(IID_IReferenceClock, clock.OutVoid())) && clock) {
            owner = IdentityOf(f.get());
            break;
        }
    }
    if (!clock) {
        if (!systemClock_) {
            HRESULT hr = CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IReferenceClock, systemClock_.OutVoid());
            if (FAILED(hr)) return hr;
        }
        clock = Retain(systemClock_.get());
    }
    clock_ = std::move(clock);
    clockOwner_ = owner;
    HandOutClock(all);
    return S_OK;
}

void GraphControl::HandOutClock(const Filters& filters)
{
    for (const ComRef<IBaseFilter>& f : filters)
        f->SetSyncSource(clock_.get());
}

void GraphControl::ForgetFilter(IUnknown* identity)
{
    if (!identity || identity != clockOwner_) return;
    clock_.Reset();
    clockOwner_ = nullptr;
}

REFERENCE_TIME GraphControl::ClockTime() const
{
    REFERENCE_TIME now = 0;
    if (clock_ && FAILED(clock_->GetTime(&now))) now = 0;
    return now;
}

// --- Transitions (operation lock held) ------------------------------------------------

GraphControl::Filters GraphControl::Ordered() const
{
    return DownstreamFirst(graph_.Filters().Snapshot());
}

void GraphControl::BeginEventSession(const Filters& filters)
{
    std::vector<GraphEvents::Renderer> renderers;
    for (const ComRef<IBaseFilter>& f : filters) {
        if (graph_.IsRenderer(f.get()) && HasConnectedInput(f.get()))
            renderers.push_back({f.get(), IdentityOf(f.get())});
    }
    graph_.Events().BeginSession(std::move(renderers));
}

HRESULT GraphControl::PauseFromStopped(const Filters& ordered)
{
    // Without a clock (no system clock could be made) the filters run free.
    if (FAILED(ChooseClock())) {
        clock_.Reset();
        clockOwner_ = nullptr;
        HandOutClock(ordered);
    }
    BeginEventSession(ordered);
    bool cueing = false;
    for (const ComRef<IBaseFilter>& f : ordered) {
        HRESULT hr = f->Pause();
        if (FAILED(hr)) {
            (void)StopAll(ordered);
            return hr;
        }
        cueing |= hr == S_FALSE;
    }
    streamTime_ = 0;
    state_.store(State_Paused, std::memory_order_release);
    return cueing ? S_FALSE : S_OK;
}

HRESULT GraphControl::PauseFromRunning(const Filters& ordered)
{
    const REFERENCE_TIME now = ClockTime();
    bool cueing = false;
    for (size_t i = 0; i < ordered.size(); ++i) {
        HRESULT hr = ordered[i]->Pause();
        if (FAILED(hr)) {
            for (size_t j = 0; j < i; ++j)
                ordered[j]->Run(start_);
            return hr;
        }
        cueing |= hr == S_FALSE;
    }
    streamTime_ = clock_ ? now - start_ : 0;
    state_.store(State_Paused, std::memory_order_release);
    graph_.Events().SetRunning(false);
    return cueing ? S_FALSE : S_OK;
}

HRESULT GraphControl::RunFromPaused(const Filters& ordered)
{
    // The stream goes on where it paused: its time 0 lies that far back.
    const REFERENCE_TIME start = clock_ ? ClockTime() + kStartDelay - streamTime_ : 0;
    HandOutClock(ordered); // also to filters added since the graph left Stopped
    bool cueing = false;
    for (size_t i = 0; i < ordered.size(); ++i) {
        HRESULT hr = ordered[i]->Run(start);
        if (FAILED(hr)) {
            for (size_t j = 0; j < i; ++j)
                ordered[j]->Pause();
            return hr;
        }
        cueing |= hr == S_FALSE;
    }
    start_ = start;
    state_.store(State_Running, std::memory_order_release);
    graph_.Events().SetRunning(true);
    return cueing ? S_FALSE : S_OK;
}

HRESULT GraphControl::StopAll(const Filters& ordered)
{
    HRESULT first = S_OK;
    for (const ComRef<IBaseFilter>& f : ordered) {
        HRESULT hr = f->Stop();
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    // Set last: a filter's thread that asks for Stopped while the filters are
    // still stopping is answered VFW_E_NOT_STOPPED at once, never blocked.
    streamTime_ = 0;
    state_.store(State_Stopped, std::memory_order_release);
    graph_.Events().EndSession();
    return first;
}

void GraphControl::Shutdown()
{
    if (State() != State_Stopped) (void)StopAll(Ordered());
    clock_.Reset();
    clockOwner_ = nullptr;
    systemClock_.Reset();
}

// --- IMediaControl ---------------------------------------------------------------------

HRESULT GraphControl::Run()
{
    FilterGraph::OperationGuard guard(graph_);
    const FILTER_STATE from = State();
    if (from == State_Running) return S_OK;
    const Filters ordered = Ordered();
    HRESULT pausing = S_OK;
    if (from == State_Stopped) {
        pausing = PauseFromStopped(ordered);
        if (FAILED(pausing)) return pausing;
    }
    HRESULT hr = RunFromPaused(ordered);
    if (FAILED(hr)) {
        if (from == State_Stopped) (void)StopAll(ordered);
        return hr;
    }
    return pausing == S_FALSE || hr == S_FALSE ? S_FALSE : S_OK;
}

HRESULT GraphControl::Pause()
{
    FilterGraph::OperationGuard guard(graph_);
    switch (State()) {
    case State_Stopped:
        return PauseFromStopped(Ordered());
    case State_Running:
        return PauseFromRunning(Ordered());
    case State_Paused:
        return S_OK;
    }
    return E_UNEXPECTED;
}

HRESULT GraphControl::Stop()
{
    FilterGraph::OperationGuard guard(graph_);
    switch (State()) {
    case State_Stopped:
        return S_OK;
    case State_Paused:
    case State_Running:
        return StopAll(Ordered());
    }
    return E_UNEXPECTED;
}

HRESULT GraphControl::QueryFilterStates(const Filters& filters, DWORD msTimeout) const
{
    const bool infinite = msTimeout == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : msTimeout);
    HRESULT worst = S_OK;
    for (const ComRef<IBaseFilter>& f : filters) {
        FILTER_STATE state = State_Stopped;
        HRESULT hr = f->GetState(Remaining(deadline, infinite), &state);
        if (Severity(hr) > Severity(worst)) worst = hr;
        if (FAILED(worst)) break;
    }
    return worst;
}

HRESULT GraphControl::GetState(LONG msTimeout, OAFilterState* pfs)
{
    if (!pfs) return E_POINTER;
    *pfs = State();
    // No graph lock here: filters may ask the graph about itself from inside
    // their GetState, and a hung transition must not hang this question.
    const Filters filters = graph_.Filters().Snapshot();
    const bool infinite = msTimeout < 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : msTimeout);
    for (;;) {
        const DWORD left = Remaining(deadline, infinite);
        HRESULT hr = QueryFilterStates(filters, left);
        if (hr != VFW_S_STATE_INTERMEDIATE || left == 0) return hr;
        Sleep(std::min(left, kPollMs));
    }
}

HRESULT GraphControl::StopWhenReady()
{
    FilterGraph::OperationGuard guard(graph_);
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
    OAFilterState state;
    (void)GetState(kCueWaitMs, &state);
    return Stop();
}

HRESULT GraphControl::RenderFile(BSTR strFilename)
{
    return graph_.RenderFile(strFilename, nullptr);
}

HRESULT GraphControl::AddSourceFilter(BSTR strFilename, IDispatch** ppUnk)
{
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    ComRef<IBaseFilter> filter;
    HRESULT hr = graph_.AddSourceFilter(strFilename, strFilename, filter.Out());
    if (FAILED(hr)) return hr;
    // The device hands out a filter-information object here; this platform has
    // none, so only a filter that is scriptable itself can be handed out.
    if (FAILED(filter->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppUnk)))) {
        *ppUnk = nullptr;
        return S_FALSE;
    }
    return hr;
}

HRESULT GraphControl::get_FilterCollection(IDispatch** ppUnk)
{
    if (ppUnk) *ppUnk = nullptr;
    return E_NOTIMPL;
}

HRESULT GraphControl::get_RegFilterCollection(IDispatch** ppUnk)
{
    if (ppUnk) *ppUnk = nullptr;
    return E_NOTIMPL;
}

} // namespace platform::dshow
