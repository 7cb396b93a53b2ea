// VideoWindow: the video renderer's own window and the frame it shows.
//
// Create makes the window on the calling thread, which becomes its
// user-interface thread: the window procedure runs there, and WM_PAINT blits
// the latest frame scaled to the client area with StretchDIBits (the border
// colour until a frame came). Streaming threads hand frames over with
// ShowFrame: the picture is copied into a spare buffer, swapped in under the
// frame lock and the window invalidated (InvalidateRect is safe from any
// thread), so a paint never waits for a copy. The window's shape, parent and
// visibility may be changed from any thread through Handle().
//
// The window may outlive its VideoWindow for a moment: Destroy from another
// thread posts the window a request to destroy itself on its own thread, and
// the frame store the window procedure reads is shared until WM_NCDESTROY.
// A live window counts as a live object of the module, so the module that
// holds the window procedure is never unloaded under it. The class is
// registered while any window of it exists.
#pragma once

#include "video_renderer_format.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <platform/winuser.h>

namespace stockfilters {

class FrameStore;

class VideoWindow {
public:
    VideoWindow();
    // Destroy().
    ~VideoWindow();
    VideoWindow(const VideoWindow&) = delete;
    VideoWindow& operator=(const VideoWindow&) = delete;

    // Makes the window, hidden, on the calling thread; true when it exists.
    // Once made, later calls (from any thread) only answer true.
    bool Create();
    // Destroys the window now on its own thread, else asks it to go.
    void Destroy();
    HWND Handle() const { return hwnd_.load(std::memory_order_acquire); }

    // Copies a picture of format.imageSize bytes and shows it; any thread.
    void ShowFrame(const VideoFormat& format, const BYTE* bits);
    // Shows the window from its own thread, later (safe from any thread).
    void ShowSoon();
    // Colour of the client area while there is no frame; and where input
    // messages are posted (none: handled as usual).
    void SetBorderColor(COLORREF color);
    COLORREF BorderColor() const;
    void SetMessageDrain(HWND drain);
    HWND MessageDrain() const;

private:
    std::shared_ptr<FrameStore> store_;
    std::mutex createLock_;           // one Create at a time; innermost
    std::atomic<HWND> hwnd_{nullptr}; // set once by Create, cleared by Destroy
};

} // namespace stockfilters
