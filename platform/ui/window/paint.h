// Painting: WM_PAINT generation, BeginPaint/EndPaint, GetDC/ReleaseDC and the
// frame (border) of windows, on the painter's screen DCs.
//
// A window needs painting while its invalid area is not empty or its frame is
// dirty; the queue of its thread then hands out WM_PAINT (lowest priority but
// timers). BeginPaint paints the frame, hands the invalid area to a DC whose
// clip is that area within the window's visible region, erases it with the
// class brush (WM_ERASEBKGND) and validates it. Every DC drawn on marks the
// screen dirty; the screen thread presents when it runs out of messages.
#pragma once

#include "ui/window/window.h"

namespace platform::ui {

// The next window of the thread that needs painting (within filter).
bool NextPaintLocked(DWORD thread, HWND filter, MSG* msg);
// Marks the screen for presenting and wakes the screen thread.
void ScreenChangedLocked();
// The brush of a class background, resolving system colour indices.
HBRUSH ClassBrush(HBRUSH background);
// A colour of the shell's palette (COLOR_* index).
COLORREF SystemColor(int index);

// System colour indices (GetSysColor / class brush index - 1).
constexpr int kColorScrollbar = 0;
constexpr int kColorBackground = 1;
constexpr int kColorActiveCaption = 2;
constexpr int kColorWindow = 5;
constexpr int kColorWindowFrame = 6;
constexpr int kColorWindowText = 8;
constexpr int kColorCaptionText = 9;
constexpr int kColorHighlight = 13;
constexpr int kColorHighlightText = 14;
constexpr int kColorBtnFace = 15;
constexpr int kColorBtnShadow = 16;
constexpr int kColorGrayText = 17;
constexpr int kColorBtnText = 18;

}  // namespace platform::ui
