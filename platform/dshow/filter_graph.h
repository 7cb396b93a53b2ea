// FilterGraph: the platform's filter graph manager (CLSID_FilterGraph),
// answered by the COM run time's built-in class table.
//
// One COM object; its interfaces, by part:
//   FilterGraph itself     IFilterGraph, IGraphBuilder, IFilterGraph2 (this file)
//   GraphControl           IMediaControl: states, clock (graph_control.h)
//   GraphEvents            IMediaEvent, IMediaEventEx, IMediaEventSink (graph_events.h)
//   GraphSeeking           IMediaSeeking, forwarded to the renderers' chains (graph_seeking.h)
//   GraphVideoWindow       IVideoWindow, forwarded to the filter that has one, and
//                          answered only while the graph holds such a filter
//   GraphStats             IAMStats: named statistics, "RenderFile" and
//                          "ConnectDirectInternal" among them (graph_stats.h)
//   the filter mapper      IFilterMapper, the platform's mapper aggregated
// Intelligent connect and render live in GraphBuilder (graph_builder.h); the
// filter list, in the order of adding, in FilterList (graph_filter_list.h).
//
// AddFilter without a name (null or empty) names the filter after its
// registration (graph_filter_list.h); a taken name gets a " 0001" suffix and
// VFW_S_DUPLICATE_NAME; the same object twice is E_INVALIDARG and changes
// nothing. RemoveFilter of a filter not in the graph is VFW_E_NOT_FOUND.
// Every pin argument must belong to a filter of this graph (VFW_E_NOT_IN_GRAPH).
//
// Edits (add, remove, connect, disconnect, reconnect, render) are refused
// with VFW_E_NOT_STOPPED while the graph is not stopped, except AddFilter:
// a filter added then stays stopped until the graph's next state change.
// ReconnectEx and Reconnect are carried out at once, also from inside a
// connection in progress (a pass-through filter reconnecting its other side).
// A connection that would close a loop is refused with VFW_E_CIRCULAR_GRAPH.
//
// Locks, in the order they are taken:
//   1. operation lock (recursive critical section): serialises the graph's
//      edits and state changes and is held across the calls into filters
//      they make, so that a filter's call back into the graph on the same
//      thread (ReconnectEx while connecting) goes through; never taken by
//      EnumFilters, FindFilterByName, GetState, Notify or the event calls.
//   2. the filter list's mutex (FilterList), never held across a filter call.
//   3. the event queue's mutex (GraphEvents), innermost; the statistics'
//      mutex (GraphStats) is a leaf as well and never meets it.
//
// The graph publisher (graph_publisher.h) takes the list's mutex for one copy
// of the topology and the operation lock inside Run, Pause and Stop, with no
// lock of its own held; it holds no reference on the graph.
//
// Lifetime: the graph holds its filters with counted references; filters
// hold only an uncounted back link to the graph. The graph is published once
// made. When the last reference goes, the graph is unpublished (waiting for a
// client's request in progress), then stops, breaks every connection, takes the clock back from
// each filter, lets each leave (JoinFilterGraph(NULL, NULL)) and releases it,
// on the releasing thread.
#pragma once

#include <atomic>
#include <string>

#include <platform/dshow.h>
#include <platform/sync.h>

#include "dshow/graph_control.h"
#include "dshow/graph_events.h"
#include "dshow/graph_filter_list.h"
#include "dshow/graph_seeking.h"
#include "dshow/graph_stats.h"
#include "dshow/graph_video_window.h"

namespace platform::dshow {

class FilterGraph final : public IFilterGraph2 {
public:
    // The creation function of the COM class table (no aggregation).
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    // Holds the operation lock for a scope.
    class OperationGuard {
    public:
        explicit OperationGuard(FilterGraph& graph) : lock_(&graph.operationLock_)
        {
            EnterCriticalSection(lock_);
        }
        ~OperationGuard() { LeaveCriticalSection(lock_); }
        OperationGuard(const OperationGuard&) = delete;
        OperationGuard& operator=(const OperationGuard&) = delete;

    private:
        CRITICAL_SECTION* lock_;
    };

    // For the parts and the builder.
    const FilterList& Filters() const { return filters_; }
    GraphEvents& Events() { return events_; }
    GraphControl& Control() { return control_; }
    GraphStats& Stats() { return stats_; }
    bool Aborted() const { return abort_.load(std::memory_order_acquire); }
    // IsRenderer (graph_pins.h) for a filter of the graph, without asking the
    // registry again.
    bool IsRenderer(IBaseFilter* filter) const;
    // Operation lock held. Adds with a name made as AddFilter makes it.
    [[nodiscard]] HRESULT AddFilterLocked(IBaseFilter* filter, LPCWSTR name);
    [[nodiscard]] HRESULT RemoveFilterLocked(IBaseFilter* filter);
    // ConnectDirect's checks and connection.
    [[nodiscard]] HRESULT ConnectDirectLocked(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt);
    // The log file of SetLogFile: one line per connection tried and filter
    // added or removed by intelligent connect.
    bool Logging() const { return logFile_.load(std::memory_order_acquire) != 0; }
    void Log(const std::string& line) const;
    // The topology number of graph_publishing.h: the filter list's version
    // plus a count of the connection edits made through the graph, both only
    // growing, so the sum changes with every change. A connection edit
    // counts once it is done (a reader that read the number before it sees a
    // new number afterwards). Pins are connected only through the graph.
    void NoteConnectionChange() { connectionEdits_.fetch_add(1, std::memory_order_acq_rel); }
    uint64_t ConnectionEdits() const { return connectionEdits_.load(std::memory_order_acquire); }

    // The end of a final Release that came on the publisher's thread
    // (graph_publisher.h): shuts the graph down and deletes it.
    void FinishRelease();

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IFilterGraph
    STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
    STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Reconnect(IPin* ppin) override;
    STDMETHODIMP Disconnect(IPin* ppin) override;
    STDMETHODIMP SetDefaultSyncSource() override;
    // IGraphBuilder
    STDMETHODIMP Connect(IPin* ppinOut, IPin* ppinIn) override;
    STDMETHODIMP Render(IPin* ppinOut) override;
    STDMETHODIMP RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
    STDMETHODIMP AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                 IBaseFilter** ppFilter) override;
    STDMETHODIMP SetLogFile(DWORD_PTR hFile) override;
    STDMETHODIMP Abort() override;
    STDMETHODIMP ShouldOperationContinue() override;
    // IFilterGraph2
    STDMETHODIMP AddSourceFilterForMoniker(IMoniker* pMoniker, IBindCtx* pCtx, LPCWSTR lpcwstrFilterName,
                                           IBaseFilter** ppFilter) override;
    STDMETHODIMP ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) override;

private:
    FilterGraph();
    ~FilterGraph();
    void Shutdown();
    // Whether the pin belongs to a filter of this graph.
    bool Owns(IPin* pin) const;
    // The checks every edit of a pin starts with: E_POINTER, VFW_E_NOT_IN_GRAPH.
    HRESULT CheckPin(IPin* pin) const;
    HRESULT CheckStopped() const;
    // ConnectDirect's and Connect's checks, in the order of their results.
    HRESULT CheckPair(IPin* out, IPin* in) const;
    HRESULT RenderPin(IPin* out, bool existingRenderersOnly);

    std::atomic<ULONG> refs_{0};
    CRITICAL_SECTION operationLock_; // lock 1 above
    FilterList filters_;             // lock 2 inside
    GraphEvents events_;             // lock 3 inside
    GraphControl control_;
    GraphSeeking seeking_;
    GraphVideoWindow videoWindow_;
    GraphStats stats_;
    IUnknown* mapper_ = nullptr;     // the aggregated filter mapper's inner IUnknown, counted
    std::atomic<bool> abort_{false}; // Abort asked the current build to stop
    std::atomic<DWORD_PTR> logFile_{0};
    std::atomic<uint64_t> connectionEdits_{0};
};

} // namespace platform::dshow
