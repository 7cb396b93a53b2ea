// GraphEvents: the graph's event queue. Filters raise events through
// IMediaEventSink::Notify (the graph answers it when a filter that joined it
// asks); applications read them through IMediaEvent / IMediaEventEx.
//
// Queue: events in the order they were raised. GetEventHandle gives a
// manual-reset kernel event that is signalled exactly while the queue holds
// events. SetNotifyWindow makes every queued event post lMsg (wParam 0,
// lParam the instance data) to a window; AM_MEDIAEVENT_NONOTIFY discards the
// queue and queues nothing until the flag is cleared.
//
// EC_COMPLETE (default handling): the renderers' own EC_COMPLETE events are
// collected per renderer from the moment the graph leaves Stopped (a renderer
// that finished while the graph was still pausing on its way to running
// counts); once every renderer counted at that moment has completed and the
// graph runs, one EC_COMPLETE is queued (param1 the first failure a renderer
// reported, else S_OK; param2 0). A renderer is recognised by param2 (its
// IBaseFilter); an EC_COMPLETE without a known renderer counts for one
// renderer not yet seen. Stop ends the collection, drops EC_COMPLETE events
// still queued and ends WaitForCompletion. CancelDefaultHandling(EC_COMPLETE)
// passes the renderers' events on as they come instead (they are still
// counted, so RestoreDefaultHandling in the middle of a run completes it).
// Every other event is passed on unchanged (EC_ERRORABORT, EC_QUALITY_CHANGE, ...).
//
// Threads: Notify comes from any thread (streaming threads, renderers' own
// threads); every method is safe from any thread. lock_ is innermost of the
// graph's locks: nothing is called with it held but SetEvent, ResetEvent and
// PostMessageW, none of which calls back.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include <platform/dshow.h>

#include "dshow/graph_part.h"

namespace platform::dshow {

class FilterGraph;

class GraphEvents final : public IMediaEventEx, public IMediaEventSink {
public:
    struct Renderer {
        IBaseFilter* filter; // only compared with EC_COMPLETE's param2, never called
        IUnknown* identity;
    };

    explicit GraphEvents(FilterGraph& graph);
    ~GraphEvents();
    GraphEvents(const GraphEvents&) = delete;
    GraphEvents& operator=(const GraphEvents&) = delete;

    // The graph leaves Stopped with these renderers.
    void BeginSession(std::vector<Renderer> renderers);
    // The graph now runs (true) or pauses (false); a completion that waited
    // for running is queued now.
    void SetRunning(bool running);
    // The graph stopped.
    void EndSession();
    // The streams were repositioned: the renderers will complete again.
    void RestartCompletion();

    GRAPH_PART_UNKNOWN
    GRAPH_NO_DISPATCH

    // IMediaEvent
    STDMETHODIMP GetEventHandle(OAEVENT* hEvent) override;
    STDMETHODIMP GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) override;
    STDMETHODIMP WaitForCompletion(LONG msTimeout, LONG* pEvCode) override;
    STDMETHODIMP CancelDefaultHandling(LONG lEvCode) override;
    STDMETHODIMP RestoreDefaultHandling(LONG lEvCode) override;
    STDMETHODIMP FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override;
    // IMediaEventEx
    STDMETHODIMP SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) override;
    STDMETHODIMP SetNotifyFlags(LONG lNoNotifyFlags) override;
    STDMETHODIMP GetNotifyFlags(LONG* lplNoNotifyFlags) override;
    // IMediaEventSink
    STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

private:
    struct Event {
        LONG code;
        LONG_PTR param1, param2;
    };

    // Called with lock_ held.
    void Queue(const Event& event);
    void QueueCompletionIfDone();
    void CountCompletion(HRESULT result, LONG_PTR renderer);
    void PopFront();
    template <class Ready> bool WaitFor(std::unique_lock<std::mutex>& lock, LONG msTimeout, Ready ready);

    FilterGraph& graph_;
    HANDLE handle_; // manual reset: signalled while queue_ is not empty

    std::mutex lock_;                 // guards every field below
    std::condition_variable changed_; // queue_ or session state changed
    std::deque<Event> queue_;
    bool noNotify_ = false;
    bool defaultComplete_ = true;
    HWND window_ = nullptr;
    UINT message_ = 0;
    LONG_PTR instance_ = 0;
    // The completion collection of the current session.
    bool session_ = false;
    bool running_ = false;
    bool completionSent_ = false;
    std::vector<Renderer> renderers_;
    std::vector<bool> completed_; // by index of renderers_
    size_t anonymous_ = 0;        // completions that named no known renderer
    HRESULT firstFailure_ = S_OK;
};

} // namespace platform::dshow
