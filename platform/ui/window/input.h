// Turning the presenter's input into window messages, on the screen thread.
//
// Stylus events go to the capture window, else to the window under the
// point (activating its top-level window on a press); a second press on a
// CS_DBLCLKS window soon and near the first becomes WM_LBUTTONDBLCLK. Keys go
// to the focus window, else the foreground window. A right click is a press
// that the gesture recogniser answers at once, followed by a release. The
// presenter's Close and Quit post WM_CLOSE to this program's top-level
// windows, top first, then WM_QUIT to the screen thread, so that they end the
// program from inside any modal loop. Messages to disabled windows are dropped.
#pragma once

#include "ui/window/message_queue.h"

namespace platform::ui {

// Translates the next raw event of the screen queue, if any; posts the
// resulting messages to the target windows' queues. False when none was left.
bool TranslateRawInputLocked(ThreadQueue& screenQueue);

struct InputState {
    bool stylusDown = false;
    POINT lastPoint{0, 0};
    DWORD lastTime = 0;
    // The last press, for double taps.
    HWND lastDownWindow = nullptr;
    POINT lastDownPoint{0, 0};
    Clock::time_point lastDownTime{};
    // Set while the press being handled came from a right click.
    bool rightClickPress = false;
};

InputState& TheInputLocked();

// Milliseconds since the window system started, for MSG::time.
DWORD TickCount();

// Internal queue entries, handled inside the queue and never dispatched:
// activation before a press reaches a window of an inactive program window.
constexpr UINT kActivateMessage = 0xC0DF;

constexpr int kDoubleTapMs = 500;
constexpr int kDoubleTapDistance = 4;

}  // namespace platform::ui
