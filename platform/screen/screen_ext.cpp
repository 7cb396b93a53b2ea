// The Platform* extensions of screen_ext.h.
#include "screen/painter_lock.h"
#include "screen/png_writer.h"
#include "screen/presenter.h"
#include "ui/gdi/screen_dc.h"

#include <platform/screen_ext.h>

#include <algorithm>

using namespace platform::screen;

namespace {

// The injected flag is left at false here; Screen::Inject sets it on its own copy and counts the
// event for WaitSettled.
void Inject(InputKind kind, int x, int y, uint32_t key = 0)
{
    TheScreen().Inject(InputEvent{kind, x, y, key});
}

} // namespace

PLATFORM_API void PlatformScreenInjectStylusDown(int x, int y)
{
    Inject(InputKind::StylusDown, x, y);
}
PLATFORM_API void PlatformScreenInjectStylusMove(int x, int y)
{
    Inject(InputKind::StylusMove, x, y);
}
PLATFORM_API void PlatformScreenInjectStylusUp(int x, int y)
{
    Inject(InputKind::StylusUp, x, y);
}
PLATFORM_API void PlatformScreenInjectRightClick(int x, int y)
{
    Inject(InputKind::RightClick, x, y);
}
PLATFORM_API void PlatformScreenInjectKeyDown(UINT vk)
{
    Inject(InputKind::KeyDown, 0, 0, vk);
}
PLATFORM_API void PlatformScreenInjectKeyUp(UINT vk)
{
    Inject(InputKind::KeyUp, 0, 0, vk);
}
PLATFORM_API void PlatformScreenInjectChar(WCHAR c)
{
    Inject(InputKind::Char, 0, 0, c);
}
PLATFORM_API void PlatformScreenInjectClose()
{
    Inject(InputKind::Close, 0, 0);
}

// Saves the frame buffer as it stands, including painting not yet presented, unlike a script's
// snapshot, which saves the last presented frame. A null path gives FALSE.
PLATFORM_API BOOL PlatformScreenSnapshot(const char* pngPath)
{
    return pngPath && TheScreen().WritePng(pngPath) ? TRUE : FALSE;
}

// The caller must supply width * height pixels as 0x00RRGGBB, rows packed without padding: a
// 240x320 picture is read as 76800 consecutive values.
PLATFORM_API BOOL PlatformWritePngPixels(const DWORD* pixels, int width, int height, const char* pngPath)
{
    if (!pixels || !pngPath || width <= 0 || height <= 0) return FALSE;
    Surface surface(width, height);
    std::copy(pixels, pixels + surface.pixels.size(), surface.pixels.begin());
    return WritePngFile(surface, pngPath) ? TRUE : FALSE;
}

PLATFORM_API COLORREF PlatformScreenPixel(int x, int y)
{
    // The screen is fetched before the lock is taken, so a first call does not build it, presenter
    // included, under the painter lock.
    Screen& screen = TheScreen();
    std::lock_guard lock(PainterLock());
    if (!screen.surface.Contains(x, y)) return CLR_INVALID;
    uint32_t p = screen.surface.Row(y)[x];
    // COLORREF keeps red in the low byte, the reverse of the surface: pixel 0x00112233 comes back
    // as 0x00332211.
    return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
}

PLATFORM_API void PlatformScreenSize(int* width, int* height)
{
    Screen& screen = TheScreen();
    if (width) *width = screen.surface.width;
    if (height) *height = screen.surface.height;
}

PLATFORM_API void PlatformScreenPresent()
{
    TheScreen().Present();
}

PLATFORM_API const char* PlatformScreenPresenterName()
{
    return TheScreen().presenter().Name();
}

PLATFORM_API HDC PlatformScreenCreateDC(POINT origin, const RECT* clip, UINT count)
{
    // A null clip is accepted only with a count of zero, where the range below is empty and
    // nothing is read through the pointer.
    if (!clip && count) return nullptr;
    return platform::gdi::CreateScreenDC(origin, std::vector<RECT>(clip, clip + count));
}

PLATFORM_API BOOL PlatformScreenWaitInput(int timeoutMs, int* kind, int* x, int* y, UINT* key)
{
    InputEvent e;
    // On time-out or a bare wake the outputs are left untouched, so callers must test the result
    // before reading them.
    if (!TheScreen().WaitInput(timeoutMs, &e)) return FALSE;
    // The kind crosses this interface as the enumerator's number (StylusDown is 0), so reordering
    // InputKind changes what callers receive.
    if (kind) *kind = int(e.kind);
    if (x) *x = e.x;
    if (y) *y = e.y;
    if (key) *key = e.key;
    return TRUE;
}
