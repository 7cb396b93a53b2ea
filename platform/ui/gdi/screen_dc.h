// Device contexts that paint the device screen: the seam between the painter
// (platform/ui/gdi/gdi_*.cpp, which owns HDC, pens, brushes, fonts and drawing)
// and the window system (which owns windows, z-order and invalid areas).
//
// The window system makes a DC for a window's client area with the area's
// origin in screen pixels and its visible part as a list of disjoint screen
// rectangles (the client rectangle less the windows above it); the painter
// translates logical coordinates by the origin and never touches a pixel
// outside the clip list. A DC made with an empty clip list draws nothing.
#pragma once

#include <platform/types.h>
#include <vector>

namespace platform::gdi {

// Makes a DC on TheScreen().surface. Owned by the caller: DestroyScreenDC.
HDC CreateScreenDC(POINT origin, const std::vector<RECT>& clip);
// Moves an existing DC (a window moved, or a region changed).
void SetScreenDCClip(HDC dc, POINT origin, const std::vector<RECT>& clip);
void DestroyScreenDC(HDC dc);

} // namespace platform::gdi
