/*
 * Collects events from filters in one locked queue and hands them to applications by handle,
 * window message or blocking call. State control brackets each run with BeginSession and
 * EndSession and reports running or paused in between; within that span renderer completions are
 * counted, and under default handling they are merged into a single event. The kernel event, the
 * condition variable and the queue change under the same lock, which keeps the handle's signal in
 * step with the queue.
 */
#include "dshow/graph_events.h"

#include <algorithm>
#include <chrono>

#include <platform/handles.h>
#include <platform/sync.h>
#include <platform/winuser.h>

#include "dshow/filter_graph.h"

namespace platform::dshow {

GRAPH_PART_UNKNOWN_IMPL(GraphEvents)

GraphEvents::GraphEvents(FilterGraph& graph)
    : graph_(graph), handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

GraphEvents::~GraphEvents()
{
    if (handle_) CloseHandle(handle_);
}

// --- The session of the graph's state control -----------------------------------

void GraphEvents::BeginSession(std::vector<Renderer> renderers)
{
    std::lock_guard guard(lock_);
    session_ = true;
    // Completions that arrive before SetRunning(true) are counted but not announced.
    running_ = false;
    renderers_ = std::move(renderers);
    completed_.assign(renderers_.size(), false);
    anonymous_ = 0;
    completionSent_ = false;
    firstFailure_ = S_OK;
}

void GraphEvents::SetRunning(bool running)
{
    std::lock_guard guard(lock_);
    // Without a session the graph cannot count as running, whatever order the calls come in.
    running_ = running && session_;
    QueueCompletionIfDone();
}

void GraphEvents::EndSession()
{
    std::lock_guard guard(lock_);
    session_ = running_ = false;
    renderers_.clear();
    completed_.clear();
    // A completion of the run that ended must not end a wait of the next one.
    std::erase_if(queue_, [](const Event& e) { return e.code == EC_COMPLETE; });
    // The erase may have emptied the queue, so the handle must stop being signalled; other events
    // stay readable after the stop.
    if (queue_.empty() && handle_) ResetEvent(handle_);
    // Wakes WaitForCompletion, whose condition also tests session_.
    changed_.notify_all();
}

void GraphEvents::RestartCompletion()
{
    std::lock_guard guard(lock_);
    // The session and its renderer set stay as they are, so the same renderers must complete again
    // before another event is queued.
    completed_.assign(renderers_.size(), false);
    anonymous_ = 0;
    completionSent_ = false;
    firstFailure_ = S_OK;
}

// --- Filters' side --------------------------------------------------------------------

HRESULT GraphEvents::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    std::lock_guard guard(lock_);
    if (EventCode == EC_COMPLETE) {
        // Counted also without default handling, so that restoring it in
        // the middle of a run still completes the graph. Outside a session
        // (stopped) a late completion means nothing.
        if (session_) CountCompletion(HRESULT(EventParam1), EventParam2);
        // With default handling the renderer's own event ends here; only the merged one can reach
        // the queue.
        if (defaultComplete_) {
            QueueCompletionIfDone();
            return S_OK;
        }
    }
    Queue({EventCode, EventParam1, EventParam2});
    return S_OK;
}

void GraphEvents::CountCompletion(HRESULT result, LONG_PTR renderer)
{
    if (FAILED(result) && SUCCEEDED(firstFailure_)) firstFailure_ = result;
    // Only the pointer values are compared: param2 may name anything.
    for (size_t i = 0; i < renderers_.size(); ++i) {
        if (LONG_PTR(renderers_[i].filter) != renderer && LONG_PTR(renderers_[i].identity) != renderer)
            continue;
        // A renderer that completes twice still counts once, because its flag is merely set again.
        completed_[i] = true;
        return;
    }
    // Unlike the flags above, this grows with every completion that matches no renderer.
    ++anonymous_;
}

void GraphEvents::QueueCompletionIfDone()
{
    if (!defaultComplete_ || !running_ || completionSent_ || renderers_.empty()) return;
    // With 3 renderers, two named completions and one anonymous one give 2 + 1 = 3, which is
    // enough.
    size_t done = size_t(std::count(completed_.begin(), completed_.end(), true)) + anonymous_;
    if (done < renderers_.size()) return;
    // Keeps later completions, or another pause and run, from queuing a second event for the same
    // collection.
    completionSent_ = true;
    Queue({EC_COMPLETE, LONG_PTR(firstFailure_), 0});
}

void GraphEvents::Queue(const Event& event)
{
    if (noNotify_) return;
    queue_.push_back(event);
    if (handle_) SetEvent(handle_);
    if (window_) PostMessageW(window_, message_, 0, instance_);
    // All waiters are woken, since GetEvent accepts any event but WaitForCompletion only some;
    // waking just one could pick a thread that goes back to sleep.
    changed_.notify_all();
}

void GraphEvents::PopFront()
{
    // The queue must not be empty here. Resetting under the lock cannot wipe out the signal of an
    // event being queued at the same time.
    queue_.pop_front();
    if (queue_.empty() && handle_) ResetEvent(handle_);
}

// --- Applications' side -------------------------------------------------------------

template <class Ready>
bool GraphEvents::WaitFor(std::unique_lock<std::mutex>& lock, LONG msTimeout, Ready ready)
{
    if (msTimeout < 0) { // INFINITE
        changed_.wait(lock, ready);
        return true;
    }
    // A time-out of 0 tests the condition once and returns its result, so it works as a poll.
    return changed_.wait_for(lock, std::chrono::milliseconds(msTimeout), ready);
}

HRESULT GraphEvents::GetEventHandle(OAEVENT* hEvent)
{
    if (!hEvent) return E_POINTER;
    *hEvent = OAEVENT(handle_);
    return handle_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT GraphEvents::GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout)
{
    if (!lEventCode || !lParam1 || !lParam2) return E_POINTER;
    *lEventCode = 0;
    *lParam1 = *lParam2 = 0;
    std::unique_lock lock(lock_);
    if (!WaitFor(lock, msTimeout, [&] { return !queue_.empty(); })) return E_ABORT;
    const Event event = queue_.front();
    PopFront();
    *lEventCode = event.code;
    *lParam1 = event.param1;
    *lParam2 = event.param2;
    return S_OK;
}

HRESULT GraphEvents::WaitForCompletion(LONG msTimeout, LONG* pEvCode)
{
    if (!pEvCode) return E_POINTER;
    *pEvCode = 0;
    auto ends = [](const Event& e) {
        return e.code == EC_COMPLETE || e.code == EC_ERRORABORT || e.code == EC_USERABORT;
    };
    std::unique_lock lock(lock_);
    if (!running_) return VFW_E_WRONG_STATE;
    auto found = queue_.end();
    // The search is repeated at every wake-up because changes to the deque invalidate iterators.
    // The lock is held again when the wait returns, so found stays valid until the erase. A pause
    // does not end the wait, as session_ remains true.
    bool ready = WaitFor(lock, msTimeout, [&] {
        found = std::find_if(queue_.begin(), queue_.end(), ends);
        return found != queue_.end() || !session_;
    });
    if (!ready) return E_ABORT;
    if (found == queue_.end()) return VFW_E_WRONG_STATE; // stopped while waiting
    *pEvCode = found->code;
    // Only the ending event is taken out; events queued before it remain for GetEvent.
    queue_.erase(found);
    if (queue_.empty() && handle_) ResetEvent(handle_);
    return S_OK;
}

HRESULT GraphEvents::CancelDefaultHandling(LONG lEvCode)
{
    if (lEvCode != EC_COMPLETE) return E_INVALIDARG; // the only event the graph handles itself
    std::lock_guard guard(lock_);
    defaultComplete_ = false;
    return S_OK;
}

HRESULT GraphEvents::RestoreDefaultHandling(LONG lEvCode)
{
    if (lEvCode != EC_COMPLETE) return E_INVALIDARG;
    std::lock_guard guard(lock_);
    defaultComplete_ = true;
    // The renderers may all have completed while default handling was off, and then no further
    // Notify would trigger the merged event.
    QueueCompletionIfDone();
    return S_OK;
}

HRESULT GraphEvents::FreeEventParams(LONG, LONG_PTR, LONG_PTR)
{
    return S_OK; // no event of this graph carries an allocated parameter
}

HRESULT GraphEvents::SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData)
{
    std::lock_guard guard(lock_);
    // A null window turns the messages off.
    window_ = reinterpret_cast<HWND>(hwnd);
    message_ = UINT(lMsg);
    instance_ = lInstanceData;
    // Events that are already waiting are announced at once.
    if (window_ && !queue_.empty()) PostMessageW(window_, message_, 0, instance_);
    return S_OK;
}

HRESULT GraphEvents::SetNotifyFlags(LONG lNoNotifyFlags)
{
    if (lNoNotifyFlags != 0 && lNoNotifyFlags != AM_MEDIAEVENT_NONOTIFY) return E_INVALIDARG;
    std::lock_guard guard(lock_);
    noNotify_ = lNoNotifyFlags == AM_MEDIAEVENT_NONOTIFY;
    if (noNotify_) {
        // Waiting threads need no wake-up, as an emptied queue cannot satisfy them.
        queue_.clear();
        if (handle_) ResetEvent(handle_);
    }
    return S_OK;
}

HRESULT GraphEvents::GetNotifyFlags(LONG* lplNoNotifyFlags)
{
    if (!lplNoNotifyFlags) return E_POINTER;
    std::lock_guard guard(lock_);
    *lplNoNotifyFlags = noNotify_ ? AM_MEDIAEVENT_NONOTIFY : 0;
    return S_OK;
}

} // namespace platform::dshow
