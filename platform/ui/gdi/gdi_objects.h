// GDI objects (pens, brushes, fonts, bitmaps) and their handle table.
//
// A handle is a number that is never reused, so a stale handle is simply not
// found. The table holds shared references: DeleteObject drops the handle, but
// a DC that still has the object selected keeps it alive until it selects
// another, so deleting a selected object can never leave a DC dangling.
// Stock objects live in the table from the start and are never removed.
// Everything here is called with the painter lock held.
#pragma once

#include "screen/surface.h"
#include "ui/gdi/gdi_font.h"

#include <memory>
#include <platform/gdi.h>

namespace platform::gdi {

struct GdiObject {
    DWORD type = 0; // OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP
    bool stock = false;
    virtual ~GdiObject() = default;
};

struct Pen : GdiObject {
    bool null = false;
    uint32_t color = 0; // 0x00RRGGBB
};

struct Brush : GdiObject {
    bool null = false;
    uint32_t color = 0;
};

struct Font : GdiObject {
    LOGFONTW logfont{};
    std::shared_ptr<FontFace> face;
};

struct Bitmap : GdiObject {
    screen::Surface surface;
};

using ObjectRef = std::shared_ptr<GdiObject>;

inline uint32_t PixelFromColorRef(COLORREF c)
{
    return (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}
inline COLORREF ColorRefFromPixel(uint32_t p)
{
    return (p >> 16 & 0xFFu) | (p & 0xFF00u) | (p & 0xFFu) << 16;
}

HGDIOBJ AddObject(ObjectRef object);
// Null when the handle is stale, foreign or of another type (type 0: any).
ObjectRef FindObject(HGDIOBJ handle, DWORD type = 0);
ObjectRef Stock(int index);
// The 1 x 1 bitmap a new memory DC starts with (not handed out by GetStockObject).
inline constexpr int kStockBitmap = 31;
HGDIOBJ StockHandle(int index);

// The next number for a handle of any kind (objects and DCs share it).
uintptr_t NextHandleNumber();

} // namespace platform::gdi
