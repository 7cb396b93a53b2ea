// The headless presenter: a screen kept in memory for tests and for runs
// without a display. Presenting does nothing beyond counting (the screen keeps
// the last frame); input comes only from Inject: the input script, the
// Platform* test hooks, or another thread of the program.
#pragma once

#include "screen/presenter.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform::screen {

class HeadlessPresenter : public Presenter {
public:
    const char* Name() const override { return "headless"; }
    void Present(const Surface& frame) override;
    bool WaitInput(int timeoutMs, InputEvent* event) override;
    void Wake() override;
    void Inject(const InputEvent& event) override;

private:
    // Guards queue_, woken_ and frames_: Inject and Wake come from any
    // thread, WaitInput sleeps on ready_. Leaf.
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<InputEvent> queue_;
    bool woken_ = false;
    uint64_t frames_ = 0;
};

} // namespace platform::screen
