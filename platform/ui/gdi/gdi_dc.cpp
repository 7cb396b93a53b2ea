// The DC table, screen and memory DCs, object selection and the state stack.
#include "ui/gdi/gdi_dc.h"

#include "screen/presenter.h"
#include "ui/gdi/screen_dc.h"

#include <unordered_map>

namespace platform::gdi {

namespace {

// Owns every DC. The entries are pointers, so a Dc* from FindDc survives growth of the table and
// dies only when its DC is removed.
std::unordered_map<uintptr_t, std::unique_ptr<Dc>>& Table()
{
    static std::unordered_map<uintptr_t, std::unique_ptr<Dc>> table;
    return table;
}

RECT SurfaceBounds(const screen::Surface& s)
{
    return RECT{0, 0, s.width, s.height};
}

} // namespace

screen::Surface& Dc::Target()
{
    // A memory DC has no fixed surface: it draws into whichever bitmap is selected now. The cast
    // relies on SelectObject putting only OBJ_BITMAP objects into this slot.
    return memory ? static_cast<Bitmap&>(*state.bitmap).surface : *screen;
}

// Must run after any change to the origin, the visible list, the selected bitmap or ownClip, since
// drawing reads only the resulting clip.
void Dc::UpdateClip()
{
    // No window system feeds a memory DC, so its visible area is the whole current bitmap.
    if (memory) visible = {SurfaceBounds(Target())};
    clip = IntersectList(visible, SurfaceBounds(Target()));
    if (state.ownClip) {
        // ownClip stays logical and is converted afresh each time, so it follows a moved origin:
        // {0, 0, 10, 10} at origin (100, 40) becomes {100, 40, 110, 50}.
        RectList own;
        for (const RECT& r : *state.ownClip)
            own.push_back(ToTarget(r));
        clip = IntersectLists(clip, own);
    }
}

// Each object is held twice: the reference is what drawing uses, the handle is what SelectObject
// hands back. The bitmap stays unset; CreateCompatibleDC adds it.
DcState DefaultState()
{
    DcState s;
    s.penHandle = StockHandle(BLACK_PEN);
    s.brushHandle = StockHandle(WHITE_BRUSH);
    s.fontHandle = StockHandle(SYSTEM_FONT);
    s.pen = FindObject(s.penHandle);
    s.brush = FindObject(s.brushHandle);
    s.font = FindObject(s.fontHandle);
    return s;
}

Dc* FindDc(HDC dc)
{
    auto it = Table().find(reinterpret_cast<uintptr_t>(dc));
    return it == Table().end() ? nullptr : it->second.get();
}

HDC AddDc(std::unique_ptr<Dc> dc)
{
    // Drawn from the numbering that objects use too, so a DC handle never equals an object handle;
    // GetObjectType depends on that.
    uintptr_t number = NextHandleNumber();
    Table().emplace(number, std::move(dc));
    return reinterpret_cast<HDC>(number);
}

bool RemoveDc(HDC dc)
{
    // False for a handle that is unknown or already removed.
    return Table().erase(reinterpret_cast<uintptr_t>(dc)) == 1;
}

HDC CreateScreenDC(POINT origin, const std::vector<RECT>& clip)
{
    screen::Surface* surface = &screen::TheScreen().surface; // made outside the lock
    std::lock_guard lock(screen::PainterLock());
    auto dc = std::make_unique<Dc>();
    dc->screen = surface;
    dc->state = DefaultState();
    dc->origin = origin;
    dc->visible = Disjoint(clip);
    dc->UpdateClip();
    return AddDc(std::move(dc));
}

void SetScreenDCClip(HDC hdc, POINT origin, const std::vector<RECT>& clip)
{
    std::lock_guard lock(screen::PainterLock());
    Dc* dc = FindDc(hdc);
    // A memory DC is left alone, as its visible area comes from its bitmap. For a screen DC,
    // colours, selected objects and ownClip survive the update.
    if (!dc || dc->memory) return;
    dc->origin = origin;
    dc->visible = Disjoint(clip);
    dc->UpdateClip();
}

void DestroyScreenDC(HDC hdc)
{
    std::lock_guard lock(screen::PainterLock());
    if (Dc* dc = FindDc(hdc); dc && !dc->memory) RemoveDc(hdc);
}

} // namespace platform::gdi

using namespace platform::gdi;
using platform::screen::PainterLock;

namespace {

// Swaps object into the slot; returns the handle that was there.
HGDIOBJ Swap(ObjectRef& slot, HGDIOBJ& slotHandle, ObjectRef object, HGDIOBJ handle)
{
    HGDIOBJ previous = slotHandle;
    slot = std::move(object);
    slotHandle = handle;
    return previous;
}

} // namespace

PLATFORM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ handle)
{
    return WithDc(hdc, HGDIOBJ(nullptr), [&](Dc& dc) -> HGDIOBJ {
        ObjectRef object = FindObject(handle);
        if (!object) return nullptr;
        DcState& s = dc.state;
        switch (object->type) {
        case OBJ_PEN:
            return Swap(s.pen, s.penHandle, object, handle);
        case OBJ_BRUSH:
            return Swap(s.brush, s.brushHandle, object, handle);
        case OBJ_FONT:
            return Swap(s.font, s.fontHandle, object, handle);
        case OBJ_BITMAP: {
            // A screen DC's target is the frame buffer, so a bitmap cannot be selected into it.
            if (!dc.memory) return nullptr;
            HGDIOBJ previous = Swap(s.bitmap, s.bitmapHandle, object, handle);
            // The new bitmap may be smaller: going from 200x100 to 50x50, the old clip would let
            // drawing run past the surface.
            dc.UpdateClip();
            return previous;
        }
        }
        return nullptr;
    });
}

PLATFORM_API DWORD GetObjectType(HGDIOBJ handle)
{
    std::lock_guard lock(PainterLock());
    if (Dc* dc = FindDc(static_cast<HDC>(handle))) return dc->memory ? OBJ_MEMDC : OBJ_DC;
    ObjectRef object = FindObject(handle);
    return object ? object->type : 0;
}

PLATFORM_API int SaveDC(HDC hdc)
{
    return WithDc(hdc, 0, [](Dc& dc) {
        // Copies the selected objects, modes and ownClip, but not the origin or visible area. The
        // returned depth starts at 1, leaving 0 for failure.
        dc.saved.push_back(dc.state);
        return int(dc.saved.size());
    });
}

PLATFORM_API BOOL RestoreDC(HDC hdc, int level)
{
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        int depth = int(dc.saved.size());
        // A positive level counts from the bottom of the stack, a negative one from the top: at
        // depth 3, level 1 gives index 0 and level -1 gives index 2.
        int index = level > 0 ? level - 1 : depth + level;
        if (level == 0 || index < 0 || index >= depth) return FALSE;
        dc.state = std::move(dc.saved[size_t(index)]);
        // Drops the restored entry and all those saved after it.
        dc.saved.resize(size_t(index));
        dc.UpdateClip();
        return TRUE;
    });
}

PLATFORM_API HDC CreateCompatibleDC(HDC hdc)
{
    std::lock_guard lock(PainterLock());
    // Null is accepted here, and a given DC is only checked, not copied from.
    if (hdc && !FindDc(hdc)) return nullptr;
    auto dc = std::make_unique<Dc>();
    dc->memory = true;
    dc->state = DefaultState();
    // Target() dereferences the bitmap, so one must be in place before UpdateClip runs.
    dc->state.bitmapHandle = StockHandle(kStockBitmap);
    dc->state.bitmap = FindObject(dc->state.bitmapHandle);
    dc->UpdateClip();
    return AddDc(std::move(dc));
}

PLATFORM_API BOOL DeleteDC(HDC hdc)
{
    std::lock_guard lock(PainterLock());
    return RemoveDc(hdc) ? TRUE : FALSE;
}

PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    constexpr int kMaxSide = 8192;
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    std::lock_guard lock(PainterLock());
    if (!FindDc(hdc)) return nullptr;
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->type = OBJ_BITMAP;
    // A zero width or height yields a 1x1 surface, not an empty one.
    bitmap->surface =
        width && height ? platform::screen::Surface(width, height) : platform::screen::Surface(1, 1);
    return static_cast<HBITMAP>(AddObject(std::move(bitmap)));
}
