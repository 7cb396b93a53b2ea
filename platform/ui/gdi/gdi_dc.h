// Device contexts: where a DC draws (the screen's frame buffer or a memory
// bitmap), what it may touch (its clip list), and its drawing state with the
// SaveDC stack.
//
// A screen DC's visible area comes from the window system (screen_dc.h) as
// disjoint screen rectangles; the DC's own clip (IntersectClipRect, ...) is
// kept in logical coordinates and narrows it. `clip` is the product of both,
// cut to the target, in target pixels: the list every drawing call obeys.
// DC handles share the object handles' numbering, so they are never reused.
// Everything here is called with the painter lock held.
#pragma once

#include "screen/painter_lock.h"
#include "ui/gdi/gdi_objects.h"
#include "ui/gdi/gdi_region.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace platform::gdi {

struct DcState {
    ObjectRef pen, brush, font, bitmap; // bitmap: memory DCs only
    HGDIOBJ penHandle = nullptr, brushHandle = nullptr, fontHandle = nullptr, bitmapHandle = nullptr;
    uint32_t textColor = 0x000000; // 0x00RRGGBB
    uint32_t bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    POINT position{0, 0};
    std::optional<RectList> ownClip; // logical coordinates; none: no narrowing
};

struct Dc {
    bool memory = false;
    screen::Surface* screen = nullptr; // screen DCs: the frame buffer
    POINT origin{0, 0};                // target pixel of logical (0, 0)
    RectList visible;                  // target pixels, from the window system
    RectList clip;                     // what drawing may touch, target pixels
    DcState state;
    std::vector<DcState> saved;

    screen::Surface& Target();
    void UpdateClip();
    Pen& pen() { return static_cast<Pen&>(*state.pen); }
    Brush& brush() { return static_cast<Brush&>(*state.brush); }
    Font& font() { return static_cast<Font&>(*state.font); }
    // Logical to target pixels; far-off points stay far off, never wrap.
    int X(int x) const { return Saturate(int64_t(x) + origin.x); }
    int Y(int y) const { return Saturate(int64_t(y) + origin.y); }
    static int Saturate(int64_t v) { return int(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); }
    RECT ToTarget(const RECT& r) const { return Offset(r, origin.x, origin.y); }
};

// Null for a stale or foreign handle.
Dc* FindDc(HDC dc);
HDC AddDc(std::unique_ptr<Dc> dc);
bool RemoveDc(HDC dc);
DcState DefaultState();

// Runs f(dc) under the painter lock, or answers failure for a bad handle: the
// frame of every exported call on a DC.
template <class R, class F> R WithDc(HDC hdc, R failure, F&& f)
{
    std::lock_guard lock(screen::PainterLock());
    Dc* dc = FindDc(hdc);
    return dc ? f(*dc) : failure;
}

} // namespace platform::gdi
