/*
 * Queues injected input for WaitInput, which takes one event per call and sleeps on a condition
 * variable that Inject and Wake signal after changing the state under the mutex.
 */
#include "screen/headless_presenter.h"

#include <chrono>

namespace platform::screen {

void HeadlessPresenter::Present(const Surface&)
{
    std::lock_guard lock(mutex_);
    ++frames_;
}

bool HeadlessPresenter::WaitInput(int timeoutMs, InputEvent* event)
{
    std::unique_lock lock(mutex_);
    // Testing the flag as well means that a Wake made before the wait begins is not lost.
    auto ready = [this] { return !queue_.empty() || woken_; };
    if (timeoutMs < 0)
        ready_.wait(lock, ready);
    else
        ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    // Cleared even when an event is returned, so one wake does not also cut short the next wait.
    woken_ = false;
    if (queue_.empty()) return false;
    if (event) *event = queue_.front();
    queue_.pop_front();
    return true;
}

void HeadlessPresenter::Wake()
{
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    ready_.notify_all();
}

void HeadlessPresenter::Inject(const InputEvent& event)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(event);
    }
    ready_.notify_all();
}

} // namespace platform::screen
