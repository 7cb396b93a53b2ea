// The fonts of the shell and the dialogs, made once and kept for the process:
// DejaVu Sans through the painter at a point size on the device's 96 dpi
// (height -MulDiv(points, 96, 72)). Also the small drawing helpers every
// built-in window uses. Any thread; never deleted by callers.
#pragma once

#include <platform/gdi.h>

#include <string>

namespace platform::ui {

HFONT ShellFont(int points, bool bold = false);
// The dialog font of a template (DS_SETFONT), from its point size and face.
HFONT DialogFont(int points, const std::u16string& face);

// Fills r with a solid colour.
void FillColor(HDC dc, const RECT& r, COLORREF color);
// A one-pixel outline of r.
void FrameColor(HDC dc, const RECT& r, COLORREF color);
// Text in r with DrawTextW's format, transparent background.
void DrawLabel(HDC dc, const std::u16string& text, RECT r, COLORREF color, UINT format, HFONT font);

}  // namespace platform::ui
