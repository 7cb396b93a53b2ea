// Pixel writing through a clip list: the one place where the painter touches
// a surface. Coordinates are the surface's pixels; every operation is cut to
// the clip rectangles (already disjoint and inside the surface), so a shape
// that runs off the visible area is simply cut. Called with the painter lock.
#pragma once

#include "screen/surface.h"
#include "ui/gdi/gdi_region.h"

#include <cstdint>
#include <platform/gdi.h>

namespace platform::gdi {

// The binary raster operations (R2_BLACK 1 .. R2_WHITE 16): code - 1 is the
// truth table over (pen bit, destination bit).
inline uint32_t ApplyRop2(int rop, uint32_t pen, uint32_t dst)
{
    unsigned table = unsigned(rop - 1) & 15u;
    uint32_t out = 0;
    if (table & 1u) out |= ~pen & ~dst;
    if (table & 2u) out |= ~pen & dst;
    if (table & 4u) out |= pen & ~dst;
    if (table & 8u) out |= pen & dst;
    return out & 0xFFFFFFu;
}

class Raster {
public:
    // bound, when given, narrows the clip list further (clipped text).
    Raster(screen::Surface& surface, const RectList& clip, const RECT* bound = nullptr);

    bool empty() const { return clip_.empty(); }
    // Fills [left, right) x [top, bottom).
    void Fill(const RECT& r, uint32_t color, int rop);
    void Span(int y, int x0, int x1, uint32_t color, int rop) { Fill(RECT{x0, y, x1, y + 1}, color, rop); }
    void Pixel(int x, int y, uint32_t color, int rop);
    // Blends color over the surface with an 8-bit coverage mask whose top-left
    // pixel lands at (x, y).
    void BlendMask(int x, int y, int width, int rows, const uint8_t* mask, uint32_t color);

    template <class F> void ForEachClip(const RECT& r, F&& f) const
    {
        for (const RECT& c : clip_)
            if (RECT part = Intersect(c, r); !IsEmpty(part)) f(part);
    }
    screen::Surface& surface() { return surface_; }

private:
    screen::Surface& surface_;
    RectList clip_;
};

} // namespace platform::gdi
