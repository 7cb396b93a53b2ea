// Extensions of the platform for tests and scripted runs: the device screen
// seen from outside. Input injected here arrives exactly as the presenter's
// own input would (stylus in screen pixels, keys as virtual-key codes, typed
// characters as UTF-16 code units). Any thread may call these.
#pragma once

#include <platform/gdi.h>

PLATFORM_API void PlatformScreenInjectStylusDown(int x, int y);
PLATFORM_API void PlatformScreenInjectStylusMove(int x, int y);
PLATFORM_API void PlatformScreenInjectStylusUp(int x, int y);
PLATFORM_API void PlatformScreenInjectRightClick(int x, int y);
PLATFORM_API void PlatformScreenInjectKeyDown(UINT virtualKey);
PLATFORM_API void PlatformScreenInjectKeyUp(UINT virtualKey);
PLATFORM_API void PlatformScreenInjectChar(WCHAR character);
// The Close of a presenter's window (the user closed it).
PLATFORM_API void PlatformScreenInjectClose();

// Writes the frame buffer as it is now to a PNG file; FALSE on failure.
PLATFORM_API BOOL PlatformScreenSnapshot(const char* pngPath);
// Writes width x height pixels (0x00RRGGBB, rows top to bottom, no padding)
// to a PNG file with the snapshots' writer, for pictures drawn off the
// screen; FALSE on failure (a partial file is removed).
PLATFORM_API BOOL PlatformWritePngPixels(const DWORD* pixels, int width, int height, const char* pngPath);
// The frame buffer's pixel; CLR_INVALID outside the screen.
PLATFORM_API COLORREF PlatformScreenPixel(int x, int y);
PLATFORM_API void PlatformScreenSize(int* width, int* height);
// Pushes the frame buffer to the presenter (as the window system does after
// painting).
PLATFORM_API void PlatformScreenPresent();
// "sdl" or "headless".
PLATFORM_API const char* PlatformScreenPresenterName();

// A DC on the screen with logical (0, 0) at origin and drawing cut to the
// count rectangles of clip (screen pixels); DeleteDC frees it. For tests of
// the painter without windows.
PLATFORM_API HDC PlatformScreenCreateDC(POINT origin, const RECT* clip, UINT count);

// Waits at most timeoutMs (negative: forever) for the next input event of the
// screen, as the message loop would; FALSE on time-out. kind is the number of
// the event's kind: 0 StylusDown, 1 StylusMove, 2 StylusUp, 3 RightClick,
// 4 KeyDown, 5 KeyUp, 6 Char, 7 Close, 8 Quit. Only for programs that run no
// message loop of their own (tests, tools).
PLATFORM_API BOOL PlatformScreenWaitInput(int timeoutMs, int* kind, int* x, int* y, UINT* key);
