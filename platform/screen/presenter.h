// The seam between the window system and whatever shows the device screen.
//
// The window system (platform/ui) draws into TheScreen().surface through DCs
// (platform/ui/gdi/screen_dc.h), calls TheScreen().Present() after painting, and
// waits for input in its message loop with TheScreen().WaitInput(). A
// presenter is either an SDL2 window showing the screen scaled (mouse as
// stylus) or a headless memory screen (tests, no display, input scripts).
// Which one is chosen by the CORVANE_PRESENTER setting; a presenter that
// cannot start falls back to headless and says so once on stderr.
//
// Threads: TheScreen() is first used, and WaitInput is called, on the
// user-interface thread; Present, PresentSoon, Wake, Inject and WritePng may
// be called from any thread (Present from another thread than the one that
// waits for input becomes PresentSoon: presenters show frames on the UI
// thread only). The surface's pixels are guarded by the painter lock
// (painter_lock.h): draw through DCs, or take that lock to touch them.
#pragma once

#include "screen/surface.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform::screen {

enum class InputKind {
    StylusDown, // x, y: screen pixels
    StylusMove,
    StylusUp,
    RightClick, // a context-menu click at x, y (the mouse's right button)
    KeyDown,    // key: a virtual-key code
    KeyUp,
    Char,  // key: a UTF-16 code unit
    Close, // the presenter's window was closed by the user
    Quit,  // an input script's "exit"
};

struct InputEvent {
    InputKind kind = InputKind::StylusMove;
    int x = 0;
    int y = 0;
    uint32_t key = 0;
    bool injected = false; // given through Screen::Inject (a script, a test), not by the user
};

class Presenter {
public:
    virtual ~Presenter() = default;
    virtual const char* Name() const = 0;
    // Shows the frame (the whole screen surface).
    virtual void Present(const Surface& frame) = 0;
    // Waits at most timeoutMs (negative: forever) for one input event. Returns
    // false on time-out or when woken by Wake() with no input.
    virtual bool WaitInput(int timeoutMs, InputEvent* event) = 0;
    virtual void Wake() = 0;
    // Adds input as if the user had made it (headless input injection; the
    // SDL2 presenter accepts it too).
    virtual void Inject(const InputEvent& event) = 0;
};

// The device screen: the frame buffer and its presenter, made on first use
// and kept for the life of the process (threads may draw until exit).
class Screen {
public:
    Surface surface;
    // Copies the frame buffer out under the painter lock and hands the copy
    // to the presenter.
    void Present();
    // Asks the UI thread to present: it does so before it next waits for
    // input (a thread that drew a video frame calls this).
    void PresentSoon();
    // Presents first when a present is pending; false on time-out or when
    // woken with no input (a present that was asked for also wakes it).
    bool WaitInput(int timeoutMs, InputEvent* event);
    void Wake();
    void Inject(const InputEvent& event);
    // Writes the frame buffer to a PNG file; false on failure.
    bool WritePng(const std::string& path) const;
    Presenter& presenter() { return *presenter_; }

    explicit Screen(std::unique_ptr<Presenter> presenter, int width, int height);

    // Writes the last presented frame to a PNG file (what the user sees,
    // never a half-painted frame); false on failure.
    bool WritePresentedPng(const std::string& path) const;

    ~Screen();
    // Stops a script that is still playing and joins its thread (at exit).
    void StopScript();
    // Waits at most limitMs until the UI thread has taken every injected
    // event and waits for input again with nothing left to present; true when
    // it has (false on the limit, or when the script is being stopped).
    bool WaitSettled(int limitMs);

private:
    void StartScript();
    void SetUiWaiting(bool waiting);

    std::unique_ptr<Presenter> presenter_;
    // Guards presented_ against snapshots from other threads; written only by
    // Present on the UI thread, after it took (and while it holds) the
    // painter lock. Leaf.
    mutable std::mutex presentedMutex_;
    Surface presented_;
    std::unique_ptr<class ScriptPlayer> script_; // CORVANE_INPUT_SCRIPT, started by the first WaitInput
    std::once_flag scriptStarted_;
    std::atomic<bool> presentPending_{false};
    std::atomic<std::thread::id> uiThread_{}; // the thread that waits for input

    // Guards the three values below, which tell a script when the program
    // has handled its input; settled_ is signalled when they change. Leaf:
    // nothing is called under it.
    std::mutex settleMutex_;
    std::condition_variable settled_;
    int injectedPending_ = 0; // injected events the UI thread has not yet taken
    bool uiWaiting_ = false;  // the UI thread is inside a blocking WaitInput
    bool stopping_ = false;   // StopScript has begun: settling waits end
};

Screen& TheScreen();

// The screen size CORVANE_SCREEN asks for ("WIDTHxHEIGHT", default 240x320),
// without making the screen.
void ScreenSizeSetting(int* width, int* height);

} // namespace platform::screen
