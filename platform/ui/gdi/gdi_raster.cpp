// Writing pixels through a clip list: fills, raster operations and coverage blends.
#include "ui/gdi/gdi_raster.h"

#include <algorithm>

namespace platform::gdi {

// Applies fills, single pixels and glyph masks to a surface, cut to a clip list that the
// constructor copies and narrows by bound. Fill and BlendMask visit the clipped parts through
// ForEachClip, while Pixel tests the rectangles itself. Rows are addressed without a further range
// check, so the clip list must lie inside the surface, and the surface must outlive the Raster.
Raster::Raster(screen::Surface& surface, const RectList& clip, const RECT* bound)
    : surface_(surface), clip_(bound ? IntersectList(clip, *bound) : clip)
{
}

void Raster::Fill(const RECT& r, uint32_t color, int rop)
{
    if (rop == R2_NOP) return;
    ForEachClip(r, [&](const RECT& part) {
        for (int y = part.top; y < part.bottom; ++y) {
            uint32_t* row = surface_.Row(y);
            uint32_t* begin = row + part.left;
            uint32_t* end = row + part.right;
            switch (rop) {
            case R2_COPYPEN:
                std::fill(begin, end, color);
                break;
            case R2_NOT:
                // Inverting twice restores the pixel, so overlapping clip rectangles would leave
                // holes here; the list has to be disjoint.
                for (uint32_t* p = begin; p < end; ++p)
                    *p ^= 0xFFFFFFu;
                break;
            default:
                for (uint32_t* p = begin; p < end; ++p)
                    *p = ApplyRop2(rop, color, *p);
            }
        }
    });
}

void Raster::Pixel(int x, int y, uint32_t color, int rop)
{
    for (const RECT& c : clip_) {
        if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) continue;
        uint32_t& p = surface_.Row(y)[x];
        p = rop == R2_COPYPEN ? color : ApplyRop2(rop, color, p);
        // Stops at the first hit so that the operation is applied once.
        return;
    }
}

namespace {

inline uint32_t Blend(uint32_t dst, uint32_t src, unsigned alpha)
{
    if (alpha == 255) return src;
    unsigned inv = 255 - alpha;
    auto channel = [&](int shift) {
        unsigned d = dst >> shift & 0xFFu, s = src >> shift & 0xFFu;
        // With s 255, d 0 and alpha 128, v is 32640 + 127 = 32767, and (32767 + 127) >> 8 gives
        // 128.
        unsigned v = s * alpha + d * inv + 127;
        return ((v + (v >> 8)) >> 8) << shift; // v / 255, rounded
    };
    return channel(16) | channel(8) | channel(0);
}

} // namespace

void Raster::BlendMask(int x, int y, int width, int rows, const uint8_t* mask, uint32_t color)
{
    ForEachClip(RECT{x, y, x + width, y + rows}, [&](const RECT& part) {
        for (int py = part.top; py < part.bottom; ++py) {
            const uint8_t* m = mask + ptrdiff_t(py - y) * width;
            uint32_t* row = surface_.Row(py);
            for (int px = part.left; px < part.right; ++px)
                if (unsigned a = m[px - x]) row[px] = Blend(row[px], color, a);
        }
    });
}

} // namespace platform::gdi
