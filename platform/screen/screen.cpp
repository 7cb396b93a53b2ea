// TheScreen(): the frame buffer, the presenter chosen by the settings, and the
// input script.
#include "kernel/settings.h"
#include "screen/headless_presenter.h"
#include "screen/input_script.h"
#include "screen/painter_lock.h"
#include "screen/png_writer.h"
#include "screen/presenter.h"
#include "screen/sdl_presenter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform::screen {

// The mutex is a function-local static, so it is built on the first call, and C++ makes that
// construction thread-safe. Code that runs during another file's static initialisation can
// therefore call this too.
std::mutex& PainterLock()
{
    static std::mutex lock;
    return lock;
}

// The defaults are written first and replaced only by a complete, in-range setting, so both
// outputs are valid whatever the text holds.
void ScreenSizeSetting(int* width, int* height)
{
    *width = 240;
    *height = 320;
    std::string text = Setting("SCREEN");
    int w = 0, h = 0;
    char tail = 0;
    // The extra %c catches trailing text: "320x240" converts two fields and is accepted, while
    // "320x240x" converts three and leaves 240x320 in force. Each side must lie in 16 to 4096.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) == 2 && w >= 16 && h >= 16 && w <= 4096 &&
        h <= 4096) {
        *width = w;
        *height = h;
    }
}

namespace {

// The result is non-null on every path: a failed SDL start and an unknown name both fall through
// to the headless presenter after a message.
std::unique_ptr<Presenter> ChoosePresenter(int width, int height)
{
    bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    std::string name = Setting("PRESENTER", display ? "sdl" : "headless");
    if (name == "sdl") {
        std::string why;
        if (auto sdl = MakeSdlPresenter(width, height, SettingInt("SCALE", 2), &why)) return sdl;
        std::fprintf(stderr, "corvane: cannot open the screen window (%s); running headless\n", why.c_str());
    } else if (name != "headless") {
        std::fprintf(stderr, "corvane: unknown presenter '%s'; running headless\n", name.c_str());
    }
    return std::make_unique<HeadlessPresenter>();
}

} // namespace

// Both surfaces start white at the same size. A snapshot taken before the first Present is thus a
// blank screen of the right dimensions, and Present can copy the pixel vector alone.
Screen::Screen(std::unique_ptr<Presenter> presenter, int width, int height)
    : surface(width, height, 0xFFFFFF), presenter_(std::move(presenter)), presented_(width, height, 0xFFFFFF)
{
}

// Defined here because the header only forward-declares ScriptPlayer, and unique_ptr needs the
// complete type to delete it.
Screen::~Screen() = default;

void Screen::Present()
{
    std::thread::id ui = uiThread_.load();
    // Until the first WaitInput records a UI thread the stored id is the default one, and the
    // calling thread presents directly.
    if (ui != std::thread::id() && ui != std::this_thread::get_id()) {
        PresentSoon();
        return;
    }
    // Cleared before the copy: a PresentSoon that arrives while the pixels are being copied sets
    // it again and gets its own frame, where clearing it afterwards would lose that request.
    presentPending_ = false;
    {
        std::lock_guard painter(PainterLock());
        std::lock_guard lock(presentedMutex_);
        presented_.pixels = surface.pixels;
    }
    // presented_ changes only here, on this thread: reading it unlocked is safe.
    presenter_->Present(presented_);
}

void Screen::PresentSoon()
{
    // Only the request that turns the flag from false to true wakes the UI thread; later ones
    // merge into the same pending present.
    if (!presentPending_.exchange(true)) presenter_->Wake();
}

bool Screen::WaitInput(int timeoutMs, InputEvent* event)
{
    // Recorded before the script starts and before anything is presented, so that Present calls
    // from other threads are already diverted to PresentSoon.
    uiThread_ = std::this_thread::get_id();
    std::call_once(scriptStarted_, [this] { StartScript(); });
    if (presentPending_) Present();
    InputEvent taken;
    // A zero timeout is a poll, not a wait, so it does not tell a script that the program has
    // become idle.
    SetUiWaiting(timeoutMs != 0);
    bool got = presenter_->WaitInput(timeoutMs, &taken);
    {
        // The waiting flag and the count change under one lock. Otherwise WaitSettled could see a
        // count of zero with the UI thread still marked as waiting, and report settled before the
        // event was handled.
        std::lock_guard lock(settleMutex_);
        uiWaiting_ = false;
        if (got && taken.injected) --injectedPending_;
    }
    // A null event pointer discards the input, but the local copy still lets the injected count be
    // kept.
    if (got && event) *event = taken;
    if (presentPending_) Present();
    return got;
}

void Screen::SetUiWaiting(bool waiting)
{
    {
        std::lock_guard lock(settleMutex_);
        uiWaiting_ = waiting;
    }
    if (waiting) settled_.notify_all();
}

// Meant for a thread other than the UI thread: a UI thread blocked here is not inside WaitInput,
// so the condition could not come true and the call would last until the limit.
bool Screen::WaitSettled(int limitMs)
{
    std::unique_lock lock(settleMutex_);
    settled_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] {
        return stopping_ || (injectedPending_ == 0 && uiWaiting_ && !presentPending_);
    });
    return !stopping_ && injectedPending_ == 0 && uiWaiting_;
}

void Screen::Wake()
{
    presenter_->Wake();
}

void Screen::Inject(const InputEvent& event)
{
    InputEvent given = event;
    given.injected = true;
    {
        // Counted before the presenter gets the event. In the other order the UI thread could take
        // it first and drive the count to -1.
        std::lock_guard lock(settleMutex_);
        ++injectedPending_;
    }
    presenter_->Inject(given);
}

// The pixels are copied under the painter lock and encoded after it is released, so slow file
// output does not hold up painting.
bool Screen::WritePng(const std::string& path) const
{
    Surface copy;
    {
        std::lock_guard painter(PainterLock());
        copy = surface;
    }
    return WritePngFile(copy, path);
}

bool Screen::WritePresentedPng(const std::string& path) const
{
    Surface copy;
    {
        std::lock_guard lock(presentedMutex_);
        copy = presented_;
    }
    return WritePngFile(copy, path);
}

void Screen::StartScript()
{
    std::string path = Setting("INPUT_SCRIPT");
    if (path.empty()) return;
    std::ifstream in(path);
    std::stringstream text;
    std::vector<ScriptStep> steps;
    std::string error;
    if (in.is_open())
        text << in.rdbuf();
    else
        error = "cannot read the file";
    // A script that cannot be read or parsed is reported and not played even in part; the screen
    // runs on without it.
    if (error.empty() && !ParseInputScript(text.str(), &steps, &error)) steps.clear();
    if (!error.empty()) {
        std::fprintf(stderr, "corvane: input script %s: %s; not played\n", path.c_str(), error.c_str());
        return;
    }
    // The callbacks capture this, so the player must not outlive the Screen. The result of
    // WaitSettled is dropped on purpose: a script carries on after the limit.
    ScriptPlayer::Actions actions{[this](const InputEvent& e) { Inject(e); },
                                  [this](const std::string& png) {
                                      bool ok = WritePresentedPng(png);
                                      if (!ok)
                                          std::fprintf(stderr, "corvane: cannot write snapshot %s\n",
                                                       png.c_str());
                                      return ok;
                                  },
                                  [this] { (void)WaitSettled(kSettleLimitMs); }};
    script_ = std::make_unique<ScriptPlayer>(std::move(steps), std::move(actions));
}

void Screen::StopScript()
{
    {
        // The flag is set and signalled before the player is destroyed, because its thread may be
        // inside WaitSettled and would otherwise delay the join. The lock is released first, since
        // that thread needs it to leave the wait.
        std::lock_guard lock(settleMutex_);
        stopping_ = true;
    }
    settled_.notify_all();
    script_.reset();
}

namespace {

// Held at namespace scope because the atexit handler is a lambda without captures and must reach
// the screen this way.
Screen* theScreen = nullptr;

} // namespace

Screen& TheScreen()
{
    // Never destroyed: threads of the program may draw until it exits. Only
    // the script's thread is ended, so that nothing injects during exit.
    static Screen* screen = [] {
        int width = 0, height = 0;
        ScreenSizeSetting(&width, &height);
        theScreen = new Screen(ChoosePresenter(width, height), width, height);
        std::atexit([] { theScreen->StopScript(); });
        return theScreen;
    }();
    return *screen;
}

} // namespace platform::screen
