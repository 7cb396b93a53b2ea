// Drawing and measuring one run of text with a DC's font: the common core of
// ExtTextOutW and DrawTextW. Called with the painter lock held.
#pragma once

#include "ui/gdi/gdi_dc.h"

#include <vector>

namespace platform::gdi {

// The DC's font face, null when no font file could be read.
FontFace* FaceOf(Dc& dc);

// Advances of each code unit: dx when given, else the font's.
std::vector<int> RunAdvances(FontFace& face, const WCHAR* text, int count, const int* dx);

// Draws text with its cell's top-left corner at the logical point (x, y):
// background per the DC's mode, anti-aliased glyphs in the text colour,
// underline and strike-out per the font. bound (target pixels) narrows the
// clip list when given.
void DrawRun(Dc& dc, FontFace& face, int x, int y, const WCHAR* text, int count,
             const std::vector<int>& advances, const RECT* bound);

} // namespace platform::gdi
