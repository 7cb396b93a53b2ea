// Message queues: one per thread that owns windows or pumps messages.
//
// A queue holds, in the order they are handed out: messages sent from other
// threads (handled inside GetMessageW/PeekMessageW, never returned), posted
// messages, input messages, then WM_PAINT for windows with an invalid area,
// then due WM_TIMERs, then WM_QUIT once posted. The thread that reads the
// screen (WindowSystem::screenThread) also turns the presenter's input into
// messages and presents the frame whenever it runs out of messages.
//
// Any thread may post to a queue; posting wakes the owner (TheScreen().Wake()
// for the screen thread, the queue's condition otherwise). All fields are
// guarded by TheWindows().lock.
#pragma once

#include "screen/presenter.h"
#include "ui/window/window.h"

#include <chrono>
#include <condition_variable>

namespace platform::ui {

using Clock = std::chrono::steady_clock;

struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    DWORD sender = 0;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT interval;
    Clock::time_point due;
    TIMERPROC proc;
};

struct ThreadQueue {
    DWORD thread = 0;
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::deque<SentMessage*> sent;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    std::condition_variable_any wake;  // waits with TheWindows().lock
    bool woken = false;
    // Raw presenter input not yet turned into messages (screen thread only).
    std::deque<screen::InputEvent> raw;
};

ThreadQueue& QueueLocked(DWORD thread);
ThreadQueue* FindQueueLocked(DWORD thread);
void WakeLocked(ThreadQueue& q);

// Posts to the queue of the window's thread (or the calling thread's queue
// for a null window). False for a stale window.
bool PostLocked(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostInputLocked(DWORD thread, const MSG& msg);

// Takes the next message for the calling thread as GetMessageW does; waits
// when wait is set, up to the deadline (none: forever). Returns false when
// nothing came.
bool NextMessage(MSG* msg, HWND filter, UINT min, UINT max, UINT remove, bool wait,
                 const Clock::time_point* deadline = nullptr);

// Reads one raw input event for the calling (screen) thread, waiting until
// the deadline. Events already pending come first. Used by the gesture
// recogniser, which puts back what it does not consume with UnreadInput.
bool ReadRawInput(screen::InputEvent* event, Clock::time_point deadline);
void UnreadInput(const std::vector<screen::InputEvent>& events);

// Drops every message, timer and pending send of a window being destroyed;
// pending sends are answered with 0.
void ForgetWindowLocked(HWND hwnd);

}  // namespace platform::ui
