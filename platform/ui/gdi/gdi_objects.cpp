// Pens, brushes and fonts, and the table that maps handles to them.
#include "ui/gdi/gdi_objects.h"

#include "screen/painter_lock.h"

#include <unordered_map>

namespace platform::gdi {

namespace {

// Creates, looks up and deletes drawing objects through one table from handle number to shared
// reference. The exported functions take the painter lock, build an object with a Make helper and
// register it with AddObject; the internal ones take no lock and rely on the caller's. FindObject
// fills in the stock objects on its first call, so a look-up must go through it and not straight
// to the table.
constexpr int kStockCount = kStockBitmap + 1;
// Handles of stock objects are small numbers of their own; the rest count up
// from kFirstHandle and are never reused.
constexpr uintptr_t kStockBase = 0x100;
// Lies well above the stock handles, which run from 0x100 to 0x11F, so the two ranges cannot meet.
constexpr uintptr_t kFirstHandle = 0x10000;

std::unordered_map<uintptr_t, ObjectRef>& Table()
{
    static std::unordered_map<uintptr_t, ObjectRef> table;
    return table;
}

// The type tag has to match T: FindObject compares the tag alone, and callers choose the derived
// type to cast to by it.
template <class T> std::shared_ptr<T> Make(DWORD type)
{
    auto object = std::make_shared<T>();
    object->type = type;
    return object;
}

ObjectRef MakeSolidBrush(uint32_t color, bool null = false)
{
    auto brush = Make<Brush>(OBJ_BRUSH);
    brush->color = color;
    brush->null = null;
    return brush;
}

ObjectRef MakePen(uint32_t color, bool null = false)
{
    auto pen = Make<Pen>(OBJ_PEN);
    pen->color = color;
    pen->null = null;
    return pen;
}

ObjectRef MakeStock(int index)
{
    switch (index) {
    case WHITE_BRUSH:
        return MakeSolidBrush(0xFFFFFF);
    case LTGRAY_BRUSH:
        return MakeSolidBrush(0xC0C0C0);
    case GRAY_BRUSH:
        return MakeSolidBrush(0x808080);
    case DKGRAY_BRUSH:
        return MakeSolidBrush(0x404040);
    case BLACK_BRUSH:
        return MakeSolidBrush(0x000000);
    case NULL_BRUSH:
        return MakeSolidBrush(0, true);
    case WHITE_PEN:
        return MakePen(0xFFFFFF);
    case BLACK_PEN:
        return MakePen(0x000000);
    case NULL_PEN:
        return MakePen(0, true);
    case kStockBitmap: {
        auto bitmap = Make<Bitmap>(OBJ_BITMAP);
        bitmap->surface = screen::Surface(1, 1);
        return bitmap;
    }
    case SYSTEM_FONT: {
        auto font = Make<Font>(OBJ_FONT);
        font->logfont.lfHeight = -kSystemFontEm;
        font->logfont.lfWeight = FW_NORMAL;
        // Can be null when the font files cannot be read. The stock font is registered all the
        // same, so users of its face must allow for null, unlike with fonts from
        // CreateFontIndirectW.
        font->face = FaceFor(font->logfont);
        return font;
    }
    default:
        return nullptr;
    }
}

// Runs its loop once per process. Indices for which MakeStock has no object get no entry, so their
// handles are simply not found.
void AddStockObjects()
{
    static bool added = false;
    if (added) return;
    added = true;
    for (int i = 0; i < kStockCount; ++i)
        if (ObjectRef object = MakeStock(i)) {
            object->stock = true;
            Table().emplace(kStockBase + uintptr_t(i), std::move(object));
        }
}

} // namespace

uintptr_t NextHandleNumber()
{
    static uintptr_t next = kFirstHandle;
    return next++;
}

HGDIOBJ AddObject(ObjectRef object)
{
    uintptr_t number = NextHandleNumber();
    Table().emplace(number, std::move(object));
    return reinterpret_cast<HGDIOBJ>(number);
}

ObjectRef FindObject(HGDIOBJ handle, DWORD type)
{
    AddStockObjects();
    auto it = Table().find(reinterpret_cast<uintptr_t>(handle));
    if (it == Table().end() || (type && it->second->type != type)) return nullptr;
    return it->second;
}

ObjectRef Stock(int index)
{
    return FindObject(StockHandle(index));
}

// Pure arithmetic: it neither fills the table nor checks that the index has an object, which is
// why GetStockObject calls FindObject first.
HGDIOBJ StockHandle(int index)
{
    return reinterpret_cast<HGDIOBJ>(kStockBase + uintptr_t(index));
}

} // namespace platform::gdi

using namespace platform::gdi;
using platform::screen::PainterLock;

PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color)
{
    std::lock_guard lock(PainterLock());
    return static_cast<HBRUSH>(AddObject(MakeSolidBrush(PixelFromColorRef(color))));
}

PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color)
{
    if (style < PS_SOLID || style > PS_NULL) return nullptr;
    std::lock_guard lock(PainterLock());
    // Every pen draws one pixel wide; dashed styles draw solid.
    return static_cast<HPEN>(AddObject(MakePen(PixelFromColorRef(color), style == PS_NULL)));
}

PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* logfont)
{
    if (!logfont) return nullptr;
    std::lock_guard lock(PainterLock());
    auto font = Make<Font>(OBJ_FONT);
    font->logfont = *logfont;
    font->face = FaceFor(*logfont);
    if (!font->face) return nullptr;
    return static_cast<HFONT>(AddObject(std::move(font)));
}

PLATFORM_API HGDIOBJ GetStockObject(int index)
{
    // The upper limit also keeps kStockBitmap out of callers' reach.
    if (index < 0 || index > SYSTEM_FONT) return nullptr;
    std::lock_guard lock(PainterLock());
    return FindObject(StockHandle(index)) ? StockHandle(index) : nullptr;
}

PLATFORM_API BOOL DeleteObject(HGDIOBJ handle)
{
    // The lock is declared before the reference, so the reference goes first at return: an object
    // that dies here is destroyed with the lock still held. Deleting a stock object reports TRUE
    // but leaves it in place.
    std::lock_guard lock(PainterLock());
    ObjectRef object = FindObject(handle);
    if (!object) return FALSE;
    if (!object->stock) Table().erase(reinterpret_cast<uintptr_t>(handle));
    return TRUE;
}
