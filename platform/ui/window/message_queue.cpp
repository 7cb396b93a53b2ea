// Per-thread message queues, the retrieval order and the waits.
#include "ui/window/message_queue.h"

#include "ui/window/builtin.h"
#include "ui/window/input.h"
#include "ui/window/paint.h"
#include "ui/window/window_directory.h"

#include <platform/kernel.h>

#include <algorithm>
#include <map>

namespace platform::ui {

namespace {

// Allocated once and never freed, so the queues outlast static destruction. Each queue sits behind
// its own pointer, and references to it stay good while the lock is released.
std::map<DWORD, std::unique_ptr<ThreadQueue>>& Queues()
{
    static auto* queues = new std::map<DWORD, std::unique_ptr<ThreadQueue>>;
    return *queues;
}

// A range of 0 to 0 means no filter, as in GetMessageW.
bool InRange(UINT message, UINT min, UINT max)
{
    if (min == 0 && max == 0) return true;
    return message >= min && message <= max;
}

// A filter window also accepts messages for its descendants. Once a filter is set, a message whose
// window is unknown matches only by equal handle.
bool MatchesWindowLocked(HWND msgWindow, HWND filter)
{
    if (!filter) return true;
    if (msgWindow == filter) return true;
    Window* w = FindLocked(msgWindow);
    Window* f = FindLocked(filter);
    for (; w && f; w = w->parent)
        if (w == f) return true;
    return false;
}

// Takes the oldest match and leaves the skipped messages in order. Without PM_REMOVE the message
// stays and will be found again.
bool TakeLocked(std::deque<MSG>& list, MSG* msg, HWND filter, UINT min, UINT max, UINT remove)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!InRange(it->message, min, max) || !MatchesWindowLocked(it->hwnd, filter)) continue;
        *msg = *it;
        if (remove & PM_REMOVE) list.erase(it);
        return true;
    }
    return false;
}

// Timer messages are made on demand and never wait in a queue. The callback travels in lParam,
// where DispatchMessageW picks it up.
bool DueTimerLocked(ThreadQueue& q, MSG* msg, HWND filter, UINT min, UINT max, UINT remove)
{
    if (!InRange(WM_TIMER, min, max)) return false;
    Clock::time_point now = Clock::now();
    for (Timer& t : q.timers) {
        if (t.due > now || !MatchesWindowLocked(t.hwnd, filter)) continue;
        *msg = MSG{t.hwnd, WM_TIMER, t.id, LPARAM(t.proc), TickCount(), TheInputLocked().lastPoint};
        // Counted from now, not from the missed due time, so late ticks merge: a 100 ms timer due
        // at 1000 and taken at 1350 fires once and is next due at 1450.
        if (remove & PM_REMOVE) t.due = now + std::chrono::milliseconds(t.interval);
        return true;
    }
    return false;
}

// With no timers the result is the maximum time point, which the waits treat as no limit.
Clock::time_point NextTimerLocked(const ThreadQueue& q)
{
    Clock::time_point next = Clock::time_point::max();
    for (const Timer& t : q.timers) next = std::min(next, t.due);
    return next;
}

// Runs the messages other threads have sent to this one. The lock is released around each
// procedure because window code calls functions that take it.
void HandleSentLocked(std::unique_lock<std::mutex>& lock, ThreadQueue& q)
{
    while (!q.sent.empty()) {
        SentMessage* s = q.sent.front();
        // Removed before the call, so a message loop inside the procedure cannot run the same
        // entry again.
        q.sent.pop_front();
        lock.unlock();
        LRESULT result = CallProc(s->hwnd, s->message, s->wParam, s->lParam);
        lock.lock();
        s->result = result;
        // The entry lives on the sender's stack and may vanish once the lock is released after
        // this, so everything that reads it must happen before then.
        s->done = true;
        if (ThreadQueue* sender = FindQueueLocked(s->sender)) WakeLocked(*sender);
    }
}

// Activation requests of the input layer and of other processes wait in the
// queues like messages so that they keep their order with the input.
bool HandleInternalLocked(std::unique_lock<std::mutex>& lock, ThreadQueue& q)
{
    for (auto* list : {&q.posted, &q.input}) {
        if (list->empty()) continue;
        // Only the front entry counts, so a request waits until the older messages ahead of it
        // have been taken.
        MSG m = list->front();
        if (m.message != kActivateMessage && m.message != kComeToFrontMessage) continue;
        list->pop_front();
        lock.unlock();
        if (m.message == kActivateMessage) Activate(m.hwnd);
        else SetForegroundWindow(HWND(uintptr_t(m.hwnd) | (m.wParam ? 1 : 0)));
        lock.lock();
        // One request per call: the lock was released, so the caller must look at its queues
        // afresh.
        return true;
    }
    return false;
}

}  // namespace

// Never creates a queue, unlike QueueLocked; null means the thread has not used one yet.
ThreadQueue* FindQueueLocked(DWORD thread)
{
    auto it = Queues().find(thread);
    return it == Queues().end() ? nullptr : it->second.get();
}

// Creates the thread's queue on first use. No entry is removed here, so the reference can be held
// across unlocks.
ThreadQueue& QueueLocked(DWORD thread)
{
    auto& slot = Queues()[thread];
    if (!slot) {
        slot = std::make_unique<ThreadQueue>();
        slot->thread = thread;
    }
    return *slot;
}

// The flag keeps a wake that arrives while the thread is busy. The screen thread sleeps in
// WaitInput rather than on the condition variable, so it needs the presenter's wake as well.
void WakeLocked(ThreadQueue& q)
{
    q.woken = true;
    q.wake.notify_all();
    if (q.thread == TheWindows().screenThread) screen::TheScreen().Wake();
}

// A null window posts to the calling thread; otherwise the message goes to the thread that owns
// the window.
bool PostLocked(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD thread = CurrentThread();
    if (hwnd) {
        Window* w = FindLocked(hwnd);
        if (!w) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        thread = w->thread;
    }
    ThreadQueue& q = QueueLocked(thread);
    q.posted.push_back(MSG{hwnd, message, wParam, lParam, TickCount(), TheInputLocked().lastPoint});
    WakeLocked(q);
    return true;
}

// Input has its own list, which NextMessage reads after the posted messages. The caller fills in
// time and point.
void PostInputLocked(DWORD thread, const MSG& msg)
{
    ThreadQueue& q = QueueLocked(thread);
    q.input.push_back(msg);
    WakeLocked(q);
}

// Looks for work in a fixed order: sent messages, activation requests, posted messages, input,
// paint, timers, quit. It then presents the screen and only after that waits. False means nothing
// was found without waiting, or the deadline passed.
bool NextMessage(MSG* msg, HWND filter, UINT min, UINT max, UINT remove, bool wait,
                 const Clock::time_point* deadline)
{
    WindowSystem& ws = TheWindows();
    std::unique_lock lock(ws.lock);
    DWORD me = CurrentThread();
    ThreadQueue& q = QueueLocked(me);
    for (;;) {
        // Done on every turn, so even a peek or a narrow filter answers threads blocked in
        // SendMessageW.
        HandleSentLocked(lock, q);
        if (HandleInternalLocked(lock, q)) continue;
        if (TakeLocked(q.posted, msg, filter, min, max, remove)) return true;
        bool screen = me == ws.screenThread;
        // Raw events are translated one at a time and only once earlier input is gone, so each is
        // aimed using the capture, focus and foreground that the previous messages left behind.
        if (screen && q.input.empty() && TranslateRawInputLocked(q)) continue;
        if (TakeLocked(q.input, msg, filter, min, max, remove)) return true;
        if (InRange(WM_PAINT, min, max) && NextPaintLocked(me, filter, msg)) return true;
        if (DueTimerLocked(q, msg, filter, min, max, remove)) return true;
        // Reported only when nothing above matches, so the WM_CLOSE messages posted by
        // CloseAllLocked to this thread come out before the quit.
        if (q.quit && InRange(WM_QUIT, min, max)) {
            *msg = MSG{nullptr, WM_QUIT, WPARAM(q.quitCode), 0, TickCount(), TheInputLocked().lastPoint};
            // Cleared on removal, so one request ends one loop; a loop inside another must request
            // the quit again to end the outer one.
            if (remove & PM_REMOVE) q.quit = false;
            return true;
        }
        if (screen && ws.screenDirty) {
            // Cleared before the lock is released, so changes made while presenting set it again
            // and are not lost. Presenting this late lets many changes share one update.
            ws.screenDirty = false;
            lock.unlock();
            screen::TheScreen().Present();
            lock.lock();
            continue;
        }
        if (!wait) {
            if (!screen) return false;
            // Peeking still looks at input the presenter holds.
            lock.unlock();
            screen::InputEvent event;
            // A zero timeout only collects what is already there. Each event found restarts the
            // scan, and the peek ends when the presenter has no more.
            bool got = screen::TheScreen().WaitInput(0, &event);
            lock.lock();
            if (!got) return false;
            q.raw.push_back(event);
            continue;
        }
        Clock::time_point until = NextTimerLocked(q);
        if (deadline) until = std::min(until, *deadline);
        Clock::time_point now = Clock::now();
        // Tested after all sources, so a message already waiting is returned even when the
        // deadline has passed.
        if (deadline && now >= *deadline) return false;
        // Something arrived since the last wait, possibly while the lock was released, so scan
        // again before sleeping.
        if (q.woken) {
            q.woken = false;
            continue;
        }
        if (screen) {
            int timeout = -1;
            // The conversion drops fractions, so one is added: 2.7 ms left waits 3 ms. Without it
            // the loop would wake early and spin until the time is reached. A time 5 ms past gives
            // -4, raised to 0.
            if (until != Clock::time_point::max())
                timeout = int(std::max<int64_t>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1));
            lock.unlock();
            screen::InputEvent event;
            bool got = screen::TheScreen().WaitInput(timeout, &event);
            lock.lock();
            if (got) q.raw.push_back(event);
        } else if (until == Clock::time_point::max()) {
            // The condition guards against spurious wakeups and against a wake that came before
            // the wait began.
            q.wake.wait(lock, [&] { return q.woken; });
        } else {
            q.wake.wait_until(lock, until, [&] { return q.woken; });
        }
        // Nothing is lost here: the lock is held, and whatever caused the wake is already queued
        // for the next scan.
        q.woken = false;
    }
}

// Hands out input before it becomes messages, for the calling thread. Events already queued come
// first, even past the deadline; then the presenter is asked. No messages are handled meanwhile,
// so threads sending to this one keep waiting.
bool ReadRawInput(screen::InputEvent* event, Clock::time_point deadline)
{
    WindowSystem& ws = TheWindows();
    std::unique_lock lock(ws.lock);
    ThreadQueue& q = QueueLocked(CurrentThread());
    for (;;) {
        if (!q.raw.empty()) {
            *event = q.raw.front();
            q.raw.pop_front();
            return true;
        }
        Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        int timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1);
        lock.unlock();
        bool got = screen::TheScreen().WaitInput(timeout, event);
        lock.lock();
        if (got) return true;
    }
}

// Puts events back in front in their given order: returning A, B to a queue holding C gives A, B,
// C. Call it on the thread that read them.
void UnreadInput(const std::vector<screen::InputEvent>& events)
{
    std::lock_guard lock(TheWindows().lock);
    ThreadQueue& q = QueueLocked(CurrentThread());
    q.raw.insert(q.raw.begin(), events.begin(), events.end());
}

// Drops everything addressed to a window from all queues, so that nothing is later delivered to a
// dead handle.
void ForgetWindowLocked(HWND hwnd)
{
    for (auto& [thread, q] : Queues()) {
        std::erase_if(q->posted, [&](const MSG& m) { return m.hwnd == hwnd; });
        std::erase_if(q->input, [&](const MSG& m) { return m.hwnd == hwnd; });
        std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
        for (auto it = q->sent.begin(); it != q->sent.end();) {
            if ((*it)->hwnd != hwnd) {
                ++it;
                continue;
            }
            (*it)->done = true;
            if (ThreadQueue* sender = FindQueueLocked((*it)->sender)) WakeLocked(*sender);
            it = q->sent.erase(it);
        }
    }
}

}  // namespace platform::ui

// ---- Published functions ------------------------------------------------------

using namespace platform::ui;

PLATFORM_API BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(TheWindows().lock);
    return PostLocked(hwnd, message, wParam, lParam);
}

PLATFORM_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(TheWindows().lock);
    // Looked up, not created: posting to a thread that has no queue yet fails.
    ThreadQueue* q = FindQueueLocked(threadId);
    if (!q) {
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    q->posted.push_back(MSG{nullptr, message, wParam, lParam, TickCount(), TheInputLocked().lastPoint});
    WakeLocked(*q);
    return TRUE;
}

// Calls the procedure directly when the window belongs to this thread; otherwise queues the call
// to the owner and blocks until it is answered.
PLATFORM_API LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowSystem& ws = TheWindows();
    std::unique_lock lock(ws.lock);
    Window* w = FindLocked(hwnd);
    if (!w) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    DWORD me = CurrentThread();
    if (w->thread == me) {
        // Copied under the lock, because the window must not be touched after the unlock.
        WNDPROC proc = w->proc;
        lock.unlock();
        return proc ? proc(hwnd, message, wParam, lParam) : 0;
    }
    // Another thread's window: its thread runs the procedure while we wait,
    // answering whatever is sent to us meanwhile.
    SentMessage sent{hwnd, message, wParam, lParam};
    sent.sender = me;
    ThreadQueue& target = QueueLocked(w->thread);
    // The queue holds a pointer to this local object, so the function must not return before done
    // is set.
    target.sent.push_back(&sent);
    WakeLocked(target);
    ThreadQueue& mine = QueueLocked(me);
    while (!sent.done) {
        // Answering here keeps two threads that send to each other from blocking forever.
        if (!mine.sent.empty()) {
            HandleSentLocked(lock, mine);
            continue;
        }
        // Waits on its own condition and leaves the woken flag alone, so the next NextMessage
        // still notices posts that arrived meanwhile.
        mine.wake.wait(lock, [&] { return sent.done || !mine.sent.empty(); });
    }
    return sent.result;
}

// Errors return -1, which is not FALSE, so a loop testing only for nonzero would carry on.
PLATFORM_API BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg) {
        Fail(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (hwnd) {
        // The lock is limited to this block because NextMessage takes it again.
        std::lock_guard lock(TheWindows().lock);
        if (!FindLocked(hwnd)) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
    }
    NextMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

PLATFORM_API BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove)
{
    if (!msg) {
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return NextMessage(msg, hwnd, filterMin, filterMax, remove, false) ? TRUE : FALSE;
}

// Peeks into a throwaway message, so whatever ended the wait is still there for the next
// retrieval.
PLATFORM_API BOOL WaitMessage()
{
    MSG msg;
    NextMessage(&msg, nullptr, 0, 0, PM_NOREMOVE, true);
    return TRUE;
}

// Sets a flag instead of posting, so messages already queued are delivered first. A later call
// replaces the exit code.
PLATFORM_API void PostQuitMessage(int exitCode)
{
    std::lock_guard lock(TheWindows().lock);
    ThreadQueue& q = QueueLocked(CurrentThread());
    q.quit = true;
    q.quitCode = exitCode;
    WakeLocked(q);
}

PLATFORM_API LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg) {
        Fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Timer callbacks are called directly and need no window, so this comes before the window
    // checks.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = TIMERPROC(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, TickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(msg->hwnd);
        if (!w) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // A procedure runs only on the thread that owns its window.
        if (w->thread != CurrentThread()) {
            Fail(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

PLATFORM_API DWORD GetMessagePos()
{
    std::lock_guard lock(TheWindows().lock);
    POINT p = TheInputLocked().lastPoint;
    // Packs x into the low word and y into the high word: (300, 20) gives 0x0014012C.
    return DWORD(MAKELONG(p.x, p.y));
}

PLATFORM_API LONG GetMessageTime()
{
    std::lock_guard lock(TheWindows().lock);
    return LONG(TheInputLocked().lastTime);
}

PLATFORM_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    std::lock_guard lock(TheWindows().lock);
    DWORD thread = CurrentThread();
    if (hwnd) {
        Window* w = FindLocked(hwnd);
        if (!w) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        thread = w->thread;
    }
    ThreadQueue& q = QueueLocked(thread);
    if (!hwnd) {
        // Thread timers get a fresh identifier unless an existing one is renewed.
        static UINT_PTR next = 0x7000;
        bool known = std::any_of(q.timers.begin(), q.timers.end(),
                                 [&](const Timer& t) { return !t.hwnd && t.id == id; });
        // The counter is shared by all threads under the lock. The first identifier handed out is
        // 0x7001.
        if (!known) id = ++next;
    }
    // Zero becomes 1 ms; otherwise the timer would be due again the moment it was taken.
    UINT interval = std::max<UINT>(elapseMs, 1);
    Timer timer{hwnd, id, interval, Clock::now() + std::chrono::milliseconds(interval), proc};
    auto it = std::find_if(q.timers.begin(), q.timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    // Setting an existing timer replaces its interval and callback and restarts its countdown.
    if (it != q.timers.end()) *it = timer;
    else q.timers.push_back(timer);
    // A sleeping thread worked out its wait without this timer and has to do so again.
    WakeLocked(q);
    // Zero means failure, so a window timer with id 0 returns 1, while its messages still carry 0.
    return hwnd ? (id ? id : 1) : id;
}

PLATFORM_API BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    std::lock_guard lock(TheWindows().lock);
    DWORD thread = CurrentThread();
    if (hwnd) {
        Window* w = FindLocked(hwnd);
        if (!w) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        thread = w->thread;
    }
    ThreadQueue* q = FindQueueLocked(thread);
    // As timer messages are made on demand, none is left in the queue once the entry is removed.
    size_t removed = q ? std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) : 0;
    if (!removed) Fail(ERROR_INVALID_PARAMETER);
    return removed ? TRUE : FALSE;
}
