// GraphControl: the graph's IMediaControl and its state machine, which moves
// every filter of the graph between Stopped, Paused and Running and keeps the
// graph clock.
//
//            Pause                    Run
//   Stopped -------> Paused  <-------------------> Running
//      ^     (clock chosen,           Pause
//      |      session begun)
//      +------------- Stop (from Paused or Running) --+
//   Run from Stopped = Pause, then Run.
//
// | transition         | what each filter gets, downstream (renderers) first | on a filter's failure | |
// Stopped -> Paused  | SetSyncSource(clock) to all, then Pause              | Stop everyone; stays Stopped |
// | Paused  -> Running | Run(start): clock now + 10 ms, less the stream time  | Pause those that ran; Paused
// | |                    | already played                                       | | | Running -> Paused  |
// Pause                                                | Run those paused again; Running| | any     ->
// Stopped | Stop (every filter, also after a failure)            | first failure returned; Stopped |
//
// The failing filter's result is returned and the graph is where it was
// before the call, so a change is never half made without saying so. S_FALSE
// from a filter's Pause or Run (still cueing) is passed on as S_FALSE.
// GetState waits up to its time-out for filters that are still changing and
// answers VFW_S_STATE_INTERMEDIATE when some did not finish, VFW_S_CANT_CUE
// when one said so.
//
// Clock: the first renderer, in list order, that exposes IReferenceClock
// (the audio renderer), else one platform system clock (CLSID_SystemClock),
// chosen whenever the graph leaves Stopped and by SetDefaultSyncSource.
//
// Threads: transitions run on the caller's thread under the graph's
// operation lock (recursive, held across the calls into filters); GetState
// takes no lock of the graph around filter calls, so a filter may query the
// graph (EnumFilters, other filters' GetState) from inside its own GetState.
// The state is read atomically from any thread.
#pragma once

#include <atomic>
#include <vector>

#include <platform/dshow.h>

#include "dshow/com_ref.h"
#include "dshow/graph_part.h"

namespace platform::dshow {

class FilterGraph;

class GraphControl final : public IMediaControl {
public:
    explicit GraphControl(FilterGraph& graph);
    GraphControl(const GraphControl&) = delete;
    GraphControl& operator=(const GraphControl&) = delete;

    FILTER_STATE State() const { return state_.load(std::memory_order_acquire); }
    // IFilterGraph::SetDefaultSyncSource; operation lock held.
    [[nodiscard]] HRESULT ChooseClock();
    // A filter leaves the graph: if the clock is its own, the graph lets go
    // of it. Operation lock held.
    void ForgetFilter(IUnknown* identity);
    // The graph's last reference went: stop and drop the clock.
    void Shutdown();

    GRAPH_PART_UNKNOWN
    GRAPH_NO_DISPATCH

    // IMediaControl
    STDMETHODIMP Run() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP GetState(LONG msTimeout, OAFilterState* pfs) override;
    STDMETHODIMP RenderFile(BSTR strFilename) override;
    STDMETHODIMP AddSourceFilter(BSTR strFilename, IDispatch** ppUnk) override;
    STDMETHODIMP get_FilterCollection(IDispatch** ppUnk) override;
    STDMETHODIMP get_RegFilterCollection(IDispatch** ppUnk) override;
    STDMETHODIMP StopWhenReady() override;

private:
    using Filters = std::vector<ComRef<IBaseFilter>>;

    // Transitions, called with the operation lock held.
    HRESULT PauseFromStopped(const Filters& ordered);
    HRESULT PauseFromRunning(const Filters& ordered);
    HRESULT RunFromPaused(const Filters& ordered);
    HRESULT StopAll(const Filters& ordered);
    Filters Ordered() const;
    void HandOutClock(const Filters& filters);
    void BeginEventSession(const Filters& filters);
    REFERENCE_TIME ClockTime() const;
    // One pass of GetState over the filters: the worst answer.
    HRESULT QueryFilterStates(const Filters& filters, DWORD msTimeout) const;

    FilterGraph& graph_;
    std::atomic<FILTER_STATE> state_{State_Stopped};
    // Guarded by the operation lock.
    ComRef<IReferenceClock> clock_;
    IUnknown* clockOwner_ = nullptr;      // the filter whose clock clock_ is, or null (system clock)
    ComRef<IReferenceClock> systemClock_; // made on first need, kept for the graph's life
    REFERENCE_TIME start_ = 0;            // the start time handed to the filters' Run
    REFERENCE_TIME streamTime_ = 0;       // stream time reached when the graph last paused while running
};

} // namespace platform::dshow
