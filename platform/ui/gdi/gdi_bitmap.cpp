// BitBlt: copies between DCs (screen and memory bitmaps) and the raster
// operations that need no source.
#include "ui/gdi/gdi_dc.h"
#include "ui/gdi/gdi_raster.h"

using namespace platform::gdi;

namespace {

// The source rectangle copied out first, so a copy within one surface
// (scrolling) reads every pixel before any is overwritten. Pixels outside the
// source surface are left as they are in the destination.
void CopyBits(Dc& dest, int x, int y, int width, int height, Dc& source, int xSrc, int ySrc)
{
    platform::screen::Surface& from = source.Target();
    RECT src = Intersect(Offset(RECT{0, 0, width, height}, source.X(xSrc), source.Y(ySrc)),
                         RECT{0, 0, from.width, from.height});
    if (IsEmpty(src)) return;
    int w = src.right - src.left, h = src.bottom - src.top;
    std::vector<uint32_t> copy(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row)
        std::copy_n(from.Row(src.top + row) + src.left, w, copy.begin() + ptrdiff_t(row) * w);
    // Where the copied block lands in the destination's pixels.
    int dx = dest.X(x) + (src.left - source.X(xSrc));
    int dy = dest.Y(y) + (src.top - source.Y(ySrc));
    Raster raster(dest.Target(), dest.clip);
    raster.ForEachClip(RECT{dx, dy, dx + w, dy + h}, [&](const RECT& part) {
        for (int py = part.top; py < part.bottom; ++py)
            std::copy_n(copy.begin() + ptrdiff_t(py - dy) * w + (part.left - dx), part.right - part.left,
                        raster.surface().Row(py) + part.left);
    });
}

} // namespace

PLATFORM_API BOOL BitBlt(HDC hdest, int x, int y, int width, int height, HDC hsource, int xSrc, int ySrc,
                         DWORD rop)
{
    if (width < 0 || height < 0) return FALSE;
    return WithDc(hdest, FALSE, [&](Dc& dest) {
        RECT r = dest.ToTarget(RECT{x, y, LONG(int64_t(x) + width > INT32_MAX ? INT32_MAX : x + width),
                                    LONG(int64_t(y) + height > INT32_MAX ? INT32_MAX : y + height)});
        Raster raster(dest.Target(), dest.clip);
        switch (rop) {
        case SRCCOPY: {
            Dc* source = FindDc(hsource);
            if (!source) return FALSE;
            CopyBits(dest, x, y, width, height, *source, xSrc, ySrc);
            return TRUE;
        }
        case PATCOPY:
            if (!dest.brush().null) raster.Fill(r, dest.brush().color, R2_COPYPEN);
            return TRUE;
        case DSTINVERT:
            raster.Fill(r, 0, R2_NOT);
            return TRUE;
        case BLACKNESS:
            raster.Fill(r, 0x000000, R2_COPYPEN);
            return TRUE;
        case WHITENESS:
            raster.Fill(r, 0xFFFFFF, R2_COPYPEN);
            return TRUE;
        default:
            return FALSE;
        }
    });
}
