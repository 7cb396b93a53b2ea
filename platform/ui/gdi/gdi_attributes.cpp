// A DC's modes and colours, its own clip rectangle, and the device's
// capabilities.
#include "screen/presenter.h"
#include "ui/gdi/gdi_dc.h"

#include <algorithm>
#include <utility>

using namespace platform::gdi;

PLATFORM_API COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    // The DC keeps colours as 0x00RRGGBB while a COLORREF is 0x00BBGGRR, so the value is converted
    // on the way in and the old one on the way out: red arrives as 0x0000FF and is stored as
    // 0xFF0000.
    return WithDc(hdc, COLORREF(CLR_INVALID), [&](Dc& dc) {
        return ColorRefFromPixel(std::exchange(dc.state.textColor, PixelFromColorRef(color)));
    });
}

PLATFORM_API COLORREF GetTextColor(HDC hdc)
{
    // A bad handle answers CLR_INVALID, because 0 is a real colour, black.
    return WithDc(hdc, COLORREF(CLR_INVALID), [](Dc& dc) { return ColorRefFromPixel(dc.state.textColor); });
}

PLATFORM_API COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    return WithDc(hdc, COLORREF(CLR_INVALID), [&](Dc& dc) {
        return ColorRefFromPixel(std::exchange(dc.state.bkColor, PixelFromColorRef(color)));
    });
}

PLATFORM_API COLORREF GetBkColor(HDC hdc)
{
    return WithDc(hdc, COLORREF(CLR_INVALID), [](Dc& dc) { return ColorRefFromPixel(dc.state.bkColor); });
}

PLATFORM_API int SetBkMode(HDC hdc, int mode)
{
    // Both valid modes are nonzero, so 0 can only mean failure; a rejected mode leaves the DC as
    // it was.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return WithDc(hdc, 0, [&](Dc& dc) { return std::exchange(dc.state.bkMode, mode); });
}

PLATFORM_API int GetBkMode(HDC hdc)
{
    return WithDc(hdc, 0, [](Dc& dc) { return dc.state.bkMode; });
}

PLATFORM_API int SetROP2(HDC hdc, int mode)
{
    if (mode < R2_BLACK || mode > R2_WHITE) return 0;
    return WithDc(hdc, 0, [&](Dc& dc) { return std::exchange(dc.state.rop2, mode); });
}

PLATFORM_API int GetROP2(HDC hdc)
{
    return WithDc(hdc, 0, [](Dc& dc) { return dc.state.rop2; });
}

PLATFORM_API int GetDeviceCaps(HDC hdc, int index)
{
    int width = 0, height = 0;
    platform::screen::ScreenSizeSetting(&width, &height);
    // The DC is only checked for existence: a memory DC reports the screen's figures too.
    return WithDc(hdc, 0, [&](Dc&) {
        switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY:
            return 96;
        case HORZRES:
            return width;
        case VERTRES:
            return height;
        case HORZSIZE:
            // Multiplying before dividing keeps the precision: 1024 pixels give 260096 / 960 =
            // 270.
            return width * 254 / 960; // millimetres at 96 dots per inch
        case VERTSIZE:
            return height * 254 / 960;
        case BITSPIXEL:
            return 32;
        case PLANES:
            return 1;
        default:
            return 0;
        }
    });
}

namespace {

// Judged by the number of rectangles in the list, not by the outline they form together.
int RegionKind(const RectList& clip)
{
    return clip.empty() ? NULLREGION : clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// "Everything" for a DC without a clip of its own.
constexpr RECT kEverything{-(1 << 28), -(1 << 28), 1 << 28, 1 << 28};

// Accepts the corners in any order: (10, 20, 0, 5) becomes {0, 5, 10, 20}.
RECT Normalized(int left, int top, int right, int bottom)
{
    return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

} // namespace

PLATFORM_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return WithDc(hdc, 0, [&](Dc& dc) {
        // Without a clip of its own the DC starts from "everything", so the first call leaves just
        // the given rectangle.
        RectList own = dc.state.ownClip.value_or(RectList{kEverything});
        dc.state.ownClip = IntersectList(own, Normalized(left, top, right, bottom));
        // dc.clip is derived from ownClip and would stay stale without this; the answer describes
        // that final clip, so it can be NULLREGION even when ownClip is not empty.
        dc.UpdateClip();
        return RegionKind(dc.clip);
    });
}

PLATFORM_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return WithDc(hdc, 0, [&](Dc& dc) {
        RectList own = dc.state.ownClip.value_or(RectList{kEverything});
        // If nothing remains, ownClip holds an empty list, which blocks all drawing; an absent
        // ownClip would mean no narrowing.
        dc.state.ownClip = SubtractList(own, Normalized(left, top, right, bottom));
        dc.UpdateClip();
        return RegionKind(dc.clip);
    });
}

PLATFORM_API int GetClipBox(HDC hdc, LPRECT rect)
{
    if (!rect) return 0;
    return WithDc(hdc, 0, [&](Dc& dc) {
        // The clip is in target pixels and the caller expects logical ones, so the origin is taken
        // off: with origin (100, 40), {110, 50, 150, 90} is reported as {10, 10, 50, 50}.
        RECT b = Bounds(dc.clip);
        *rect = IsEmpty(b) ? RECT{0, 0, 0, 0} : Offset(b, -dc.origin.x, -dc.origin.y);
        return RegionKind(dc.clip);
    });
}
