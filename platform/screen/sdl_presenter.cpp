/*
 * Shows frames in an SDL window and turns SDL events into device input. Translated SDL events and
 * injected ones meet in a single mutex-guarded queue, from which WaitInput hands out one at a time
 * in arrival order. Frames travel the other way, from the surface into a streaming texture that
 * the renderer stretches over the window. Start must succeed before anything else is called, which
 * MakeSdlPresenter ensures by returning only a started presenter. Other threads reach the UI
 * thread through a registered wake event, which ends a blocked wait.
 */
#include "screen/sdl_presenter.h"

#include <SDL.h>
#include <algorithm>
#include <deque>
#include <mutex>

namespace platform::screen {

// Letters, digits and function keys are contiguous runs in both numberings and map by offset; the
// rest go through the table. SDL letter codes are lowercase, so SDLK_c becomes 'C' (0x43), and F5
// becomes 0x70 + 4 = 0x74. Left and right modifiers share one code.
uint32_t VirtualKeyFromSdl(int32_t key)
{
    if (key >= SDLK_a && key <= SDLK_z) return uint32_t('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return uint32_t(key);
    if (key >= SDLK_F1 && key <= SDLK_F12) return uint32_t(0x70 + (key - SDLK_F1));
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 0x0D;
    case SDLK_ESCAPE:
        return 0x1B;
    case SDLK_UP:
        return 0x26;
    case SDLK_DOWN:
        return 0x28;
    case SDLK_LEFT:
        return 0x25;
    case SDLK_RIGHT:
        return 0x27;
    case SDLK_BACKSPACE:
        return 0x08;
    case SDLK_TAB:
        return 0x09;
    case SDLK_SPACE:
        return 0x20;
    case SDLK_DELETE:
        return 0x2E;
    case SDLK_HOME:
        return 0x24;
    case SDLK_LGUI: // the device's Home key
    case SDLK_RGUI:
        return 0x5B;
    case SDLK_END:
        return 0x23;
    case SDLK_PAGEUP:
        return 0x21;
    case SDLK_PAGEDOWN:
        return 0x22;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 0x11;
    case SDLK_LALT:
    case SDLK_RALT:
        return 0x12;
    default:
        return 0;
    }
}

namespace {

class SdlPresenter : public Presenter {
public:
    // Makes no SDL calls; the work that can fail is in Start, which can report why.
    SdlPresenter(int width, int height, int scale) : width_(width), height_(height), scale_(scale) {}
    ~SdlPresenter() override;
    bool Start(std::string* why);

    const char* Name() const override { return "sdl"; }
    void Present(const Surface& frame) override;
    bool WaitInput(int timeoutMs, InputEvent* event) override;
    void Wake() override;
    void Inject(const InputEvent& event) override;

private:
    bool PopPending(InputEvent* event);
    void Push(const InputEvent& event);
    void Translate(const SDL_Event& e);
    void Redraw();
    // Integer division undoes the window scale, and the clamp keeps positions beyond the window on
    // the screen's edge. At width 240 and scale 2, window x 479 gives 239, and 500 gives 250,
    // clamped to 239.
    int DeviceX(int x) const { return std::clamp(x / scale_, 0, width_ - 1); }
    int DeviceY(int y) const { return std::clamp(y / scale_, 0, height_ - 1); }

    int width_, height_, scale_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    // The event type SDL assigns in Start; Wake pushes it and WaitInput recognises it.
    uint32_t wakeEvent_ = 0;
    // Set once the video subsystem has started, so the destructor quits it only to balance a
    // successful start.
    bool videoStarted_ = false;
    bool stylusDown_ = false; // UI thread only
    // Guards pending_: injected events (any thread) and translated SDL events
    // not yet handed out. Leaf.
    std::mutex mutex_;
    std::deque<InputEvent> pending_;
};

// Released in reverse order of creation, since the texture belongs to the renderer and the
// renderer to the window. The null checks matter because Start can fail part way and leaves the
// cleanup to this destructor.
SdlPresenter::~SdlPresenter()
{
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlPresenter::Start(std::string* why)
{
    // Keeps SDL from installing its own SIGINT and SIGTERM handlers, which would turn those
    // signals into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Selects nearest-neighbour sampling. SDL reads this hint when a texture is created, so it
    // must be set before that.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // A click that gives the window focus is a stylus event like any other
    // (the device has no focus click). Without this SDL drops a press that it
    // handles within a few milliseconds of the focus event, as it does when a
    // busy machine hands it both at once, and the release with it.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *why = SDL_GetError();
        return false;
    }
    videoStarted_ = true;
    window_ = SDL_CreateWindow("Corvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width_ * scale_,
                               height_ * scale_, 0);
    // Each step runs only if the one before it worked, so a failure anywhere in the chain leaves
    // texture_ null and the single test below catches it.
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_)
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width_,
                                     height_);
    wakeEvent_ = SDL_RegisterEvents(1);
    if (!texture_ || wakeEvent_ == uint32_t(-1)) {
        *why = SDL_GetError();
        return false;
    }
    // Typed characters arrive as SDL_TEXTINPUT events, which SDL sends only while text input is
    // active.
    SDL_StartTextInput();
    return true;
}

void SdlPresenter::Present(const Surface& frame)
{
    if (frame.width != width_ || frame.height != height_) return;
    // The pitch is in bytes, four to a pixel: 960 for a 240-pixel row. Surface pixels already have
    // the layout of SDL_PIXELFORMAT_RGB888, so no conversion is needed.
    SDL_UpdateTexture(texture_, nullptr, frame.pixels.data(), width_ * 4);
    Redraw();
}

// Null rectangles stretch the whole texture over the whole window, which is what scales the
// picture. The texture keeps the last frame, so an exposed window can be redrawn without a new
// Present.
void SdlPresenter::Redraw()
{
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

bool SdlPresenter::PopPending(InputEvent* event)
{
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return false;
    if (event) *event = pending_.front();
    pending_.pop_front();
    return true;
}

void SdlPresenter::Push(const InputEvent& event)
{
    std::lock_guard lock(mutex_);
    pending_.push_back(event);
}

void SdlPresenter::Translate(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
            stylusDown_ = true;
            Push({InputKind::StylusDown, DeviceX(e.button.x), DeviceY(e.button.y), 0});
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
            Push({InputKind::RightClick, DeviceX(e.button.x), DeviceY(e.button.y), 0});
        }
        break;
    case SDL_MOUSEMOTION:
        // A stylus has no hover: only moves while it touches count.
        if (stylusDown_) Push({InputKind::StylusMove, DeviceX(e.motion.x), DeviceY(e.motion.y), 0});
        break;
    case SDL_MOUSEBUTTONUP:
        // A release counts only if its press was seen, so the queue gets no StylusUp from the
        // mouse without a StylusDown before it.
        if (e.button.button == SDL_BUTTON_LEFT && stylusDown_) {
            stylusDown_ = false;
            Push({InputKind::StylusUp, DeviceX(e.button.x), DeviceY(e.button.y), 0});
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Keys that map to 0 are dropped. SDL's auto-repeat presses are not filtered out and
        // arrive as further KeyDown events.
        if (uint32_t vk = VirtualKeyFromSdl(e.key.keysym.sym))
            Push({e.type == SDL_KEYDOWN ? InputKind::KeyDown : InputKind::KeyUp, 0, 0, vk});
        break;
    case SDL_TEXTINPUT: {
        // UTF-8 to UTF-16 code units.
        const unsigned char* s = reinterpret_cast<const unsigned char*>(e.text.text);
        while (*s) {
            // The lead byte tells how many continuation bytes follow. For C3 A9, 0xC3 >> 5 is 6,
            // so one follows; the mask 0x1F leaves 3, and 3 << 6 | 0x29 gives 0xE9. The loop below
            // stops at a byte that is not a continuation, the terminating zero included, so a
            // cut-off sequence is not read past its end.
            int extra = *s < 0x80 ? 0 : (*s >> 5) == 6 ? 1 : (*s >> 4) == 14 ? 2 : 3;
            char32_t code = extra == 0 ? *s : *s & (0x3F >> extra);
            ++s;
            for (int k = 0; k < extra && (*s & 0xC0) == 0x80; ++k, ++s)
                code = code << 6 | (*s & 0x3F);
            // Code points above 0xFFFF become two Char events, a surrogate pair: 0x1F600 less
            // 0x10000 is 0xF600, giving 0xD83D and then 0xDE00.
            if (code >= 0x10000) {
                Push({InputKind::Char, 0, 0, 0xD800 + ((code - 0x10000) >> 10)});
                Push({InputKind::Char, 0, 0, 0xDC00 + ((code - 0x10000) & 0x3FF)});
            } else {
                Push({InputKind::Char, 0, 0, code});
            }
        }
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) Redraw();
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) Push({InputKind::Close, 0, 0, 0});
        break;
    case SDL_QUIT:
        Push({InputKind::Close, 0, 0, 0});
        break;
    default:
        break;
    }
}

bool SdlPresenter::WaitInput(int timeoutMs, InputEvent* event)
{
    uint32_t start = SDL_GetTicks();
    for (;;) {
        // The queue is looked at before the clock, so input already waiting is returned even when
        // the time is up.
        if (PopPending(event)) return true;
        // The unsigned subtraction stays right when the tick counter wraps. The remaining time is
        // worked out again on each pass, so ignored events do not lengthen the wait.
        int left = timeoutMs < 0 ? -1 : timeoutMs - int(SDL_GetTicks() - start);
        if (timeoutMs >= 0 && left <= 0) return false;
        SDL_Event e;
        if (!(left < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, left))) continue;
        // A wake ends the wait even with an empty queue; the false result lets Screen::WaitInput
        // go on to a pending present.
        if (e.type == wakeEvent_) return PopPending(event);
        // One SDL event may yield no input, one event or several, so the loop goes back to the
        // queue rather than returning here.
        Translate(e);
    }
}

void SdlPresenter::Wake()
{
    SDL_Event e{};
    e.type = wakeEvent_;
    SDL_PushEvent(&e);
}

void SdlPresenter::Inject(const InputEvent& event)
{
    // Queued before the wake: in the other order the UI thread could wake, find nothing and return
    // false.
    Push(event);
    Wake();
}

} // namespace

std::unique_ptr<Presenter> MakeSdlPresenter(int width, int height, int scale, std::string* why)
{
    // The scale is held to 1 to 8, which also keeps DeviceX and DeviceY from dividing by zero.
    auto presenter = std::make_unique<SdlPresenter>(width, height, std::clamp(scale, 1, 8));
    if (!presenter->Start(why)) return nullptr;
    return presenter;
}

} // namespace platform::screen
