// ExtTextOutW, text extents and metrics.
#include "ui/gdi/gdi_text.h"

#include "ui/gdi/gdi_raster.h"

#include <algorithm>
#include <numeric>

namespace platform::gdi {

// Draws, measures and describes text in a DC's font. RunAdvances settles one advance per UTF-16
// code unit, either the caller's spacing or the font's own, and drawing and measuring both build
// on it, so a run without caller spacing is drawn with the advances the extent functions add up.
// ExtTextOutW fills the optional rectangle and leaves the glyphs to DrawRun. The work on a DC
// happens inside WithDc and fails when FaceOf yields no face.
FontFace* FaceOf(Dc& dc)
{
    return dc.font().face.get();
}

std::vector<int> RunAdvances(FontFace& face, const WCHAR* text, int count, const int* dx)
{
    std::vector<int> advances(static_cast<size_t>(count));
    // The caller's dx replaces the font's advances outright and must hold count entries, one for
    // each code unit, both halves of a surrogate pair included.
    if (dx)
        std::copy(dx, dx + count, advances.begin());
    else
        TextAdvances(face, text, count, advances.data());
    return advances;
}

void DrawRun(Dc& dc, FontFace& face, int x, int y, const WCHAR* text, int count,
             const std::vector<int>& advances, const RECT* bound)
{
    Raster raster(dc.Target(), dc.clip, bound);
    if (raster.empty()) return;
    const FontMetrics& m = face.metrics();
    const LOGFONTW& lf = dc.font().logfont;
    // Summed in 64 bits, since many large advances can exceed an int. The cell's width is then
    // held to 0 through 2^30, so a negative sum gives an empty cell.
    int64_t width = std::accumulate(advances.begin(), advances.end(), int64_t(0));
    int left = dc.X(x), top = dc.Y(y);
    RECT cell = Offset(RECT{0, 0, LONG(std::clamp<int64_t>(width, 0, 1 << 30)), m.height}, left, top);
    // The background goes down before the glyphs, which are blended over what is already there.
    if (dc.state.bkMode == OPAQUE) raster.Fill(cell, dc.state.bkColor, R2_COPYPEN);
    uint32_t color = dc.state.textColor;
    int baseline = top + m.ascent;
    int64_t pen = left;
    for (int i = 0; i < count;) {
        int units = 1;
        char32_t code = CodePointAt(text, count, i, &units);
        const Glyph& g = face.GlyphFor(code);
        // A glyph without coverage paints nothing but still moves the pen. The range test keeps
        // the 64-bit pen within what the cast to int can hold.
        if (!g.coverage.empty() && pen > -(1 << 30) && pen < (1 << 30))
            raster.BlendMask(int(pen) + g.left, baseline - g.top, g.width, g.rows, g.coverage.data(), color);
        // A surrogate pair is one glyph but two advances; adding both keeps the pen in step with
        // the measured width.
        for (int k = 0; k < units; ++k)
            pen += advances[size_t(i + k)];
        i += units;
    }
    // At least one pixel: em 12 gives 12 / 14 = 0, raised to 1, and em 28 gives 2.
    int thickness = std::max(1, m.em / 14);
    if (lf.lfUnderline)
        raster.Fill(RECT{cell.left, baseline + 1, cell.right, baseline + 1 + thickness}, color, R2_COPYPEN);
    if (lf.lfStrikeOut) {
        int at = baseline - m.em / 3;
        raster.Fill(RECT{cell.left, at, cell.right, at + thickness}, color, R2_COPYPEN);
    }
}

} // namespace platform::gdi

using namespace platform::gdi;

PLATFORM_API BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                              const int* dx)
{
    // The cap keeps count within int for the calls below. Null text with a count of zero is
    // accepted, so a caller can fill just the rectangle.
    if ((!text && count) || count > (1u << 24)) return FALSE;
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        FontFace* face = FaceOf(dc);
        if (!face) return FALSE;
        RECT bound{};
        if (rect) bound = dc.ToTarget(*rect);
        if (rect && (options & ETO_OPAQUE))
            Raster(dc.Target(), dc.clip).Fill(bound, dc.state.bkColor, R2_COPYPEN);
        if (count) {
            std::vector<int> advances = RunAdvances(*face, text, int(count), dx);
            DrawRun(dc, *face, x, y, text, int(count), advances,
                    rect && (options & ETO_CLIPPED) ? &bound : nullptr);
        }
        return TRUE;
    });
}

PLATFORM_API BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx,
                                        SIZE* size)
{
    if (!size || count < 0 || (!text && count) || count > (1 << 24)) return FALSE;
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        FontFace* face = FaceOf(dc);
        if (!face) return FALSE;
        std::vector<int> advances = RunAdvances(*face, text, count, nullptr);
        int64_t extent = 0;
        int fitting = 0;
        // With advances 5, 6, 7 and a maximum of 12 the sums run 5, 11, 18: the loop stops at the
        // third, fit becomes 2 and dx has two entries written.
        for (int i = 0; i < count; ++i) {
            extent += advances[size_t(i)];
            // A negative maximum means no maximum.
            if (fit && maxExtent >= 0 && extent > maxExtent) break;
            if (dx) dx[i] = int(std::min<int64_t>(extent, INT32_MAX));
            fitting = i + 1;
        }
        if (fit) *fit = fitting;
        // The size covers the whole string even when the loop stopped early, so it needs a sum of
        // its own.
        int64_t total = std::accumulate(advances.begin(), advances.end(), int64_t(0));
        size->cx = LONG(std::min<int64_t>(total, INT32_MAX));
        size->cy = face->metrics().height;
        return TRUE;
    });
}

PLATFORM_API BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size)
{
    // With fit null the maximum of 0 is not tested, so the whole run is measured.
    return GetTextExtentExPointW(hdc, text, count, 0, nullptr, nullptr, size);
}

PLATFORM_API BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm)
{
    if (!tm) return FALSE;
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        FontFace* face = FaceOf(dc);
        if (!face) return FALSE;
        const FontMetrics& m = face->metrics();
        const LOGFONTW& lf = dc.font().logfont;
        *tm = TEXTMETRICW{};
        tm->tmHeight = m.height;
        tm->tmAscent = m.ascent;
        tm->tmDescent = m.descent;
        tm->tmInternalLeading = m.height - m.em;
        tm->tmAveCharWidth = m.aveCharWidth;
        tm->tmMaxCharWidth = m.maxCharWidth;
        tm->tmWeight = m.weight;
        tm->tmDigitizedAspectX = 96;
        tm->tmDigitizedAspectY = 96;
        tm->tmFirstChar = u' ';
        tm->tmLastChar = 0xFFFC;
        tm->tmDefaultChar = u'?';
        tm->tmBreakChar = u' ';
        tm->tmUnderlined = lf.lfUnderline ? 1 : 0;
        tm->tmStruckOut = lf.lfStrikeOut ? 1 : 0;
        tm->tmPitchAndFamily = 0x27; // variable pitch, vector, TrueType, Swiss
        tm->tmCharSet = lf.lfCharSet;
        return TRUE;
    });
}
