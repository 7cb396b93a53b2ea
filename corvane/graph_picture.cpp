// SaveGraphPicture: the graph view painted off the screen and written as a PNG.
#include "graph_picture.h"

#include "graph_layout.h"
#include "graph_model.h"
#include "graph_paint.h"

#include <platform/gdi.h>
#include <platform/screen_ext.h>

#include <vector>

namespace corvane {

namespace {

constexpr int kMaxSide = 8192;  // the painter's largest bitmap

// The DC's pixels as 0x00RRGGBB, rows top to bottom.
std::vector<DWORD> ReadPixels(HDC dc, int width, int height)
{
    std::vector<DWORD> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            // COLORREF keeps red in the low byte, the reverse of the order wanted here. The box
            // colour RGB(128, 80, 0) is read as 0x00005080 and stored as 0x00805000.
            pixels[size_t(y) * size_t(width) + size_t(x)] =
                DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c);
        }
    return pixels;
}

} // namespace

HRESULT SaveGraphPicture(IFilterGraph* graph, int width, int height, const std::string& pngPath)
{
    if (!graph) return E_POINTER;
    // Checked before anything is created, so these returns have nothing to clean up.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return E_INVALIDARG;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return E_OUTOFMEMORY;
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    if (!bitmap) {
        DeleteDC(dc);
        return E_OUTOFMEMORY;
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, width, height, nullptr, 0, 0, WHITENESS);  // the view's class brush

    GraphModel model;
    // The order matters: the layout works on the rows just read, and the painting needs the boxes
    // and connection lines that the layout sets.
    model.RebuildModel(graph);
    LayoutGraph(model, 0, 0, width, height, dc);
    PaintFilters(model, dc);
    PaintConnections(model, dc);
    const std::vector<DWORD> pixels = ReadPixels(dc, width, height);

    // A bitmap cannot be deleted while a DC has it selected, so the old one goes back first. The
    // pixels are already copied, and the file is written after all drawing objects are gone.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return PlatformWritePngPixels(pixels.data(), width, height, pngPath.c_str()) ? S_OK : E_FAIL;
}

} // namespace corvane
