// StretchDIBits: device-independent pictures (8, 16, 24 and 32 bits a pixel,
// bottom-up or top-down) scaled into a DC, nearest neighbour. The video
// renderer's path for every frame, so the inner loops are table driven: one
// column table per call and, for 16-bit pictures, a 64 K colour table per
// mask set.
#include "ui/gdi/gdi_dc.h"
#include "ui/gdi/gdi_raster.h"

#include <array>
#include <cstring>

using namespace platform::gdi;

namespace {

constexpr int kMaxSide = 16384;

struct Masks {
    uint32_t red = 0, green = 0, blue = 0;
    bool operator==(const Masks&) const = default;
};

// One channel of a masked pixel, scaled to 8 bits (full scale is 255).
uint32_t Channel(uint32_t pixel, uint32_t mask)
{
    if (!mask) return 0;
    int shift = __builtin_ctz(mask);
    int bits = 32 - __builtin_clz(mask) - shift;
    uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return v >> (bits - 8);
    uint32_t max = (1u << bits) - 1;
    return (v * 255 + max / 2) / max;
}

uint32_t Decode(uint32_t pixel, const Masks& m)
{
    return Channel(pixel, m.red) << 16 | Channel(pixel, m.green) << 8 | Channel(pixel, m.blue);
}

// The colour table of the last 16-bit mask set (video frames keep theirs).
const std::array<uint32_t, 65536>& Table16(const Masks& masks)
{
    static std::array<uint32_t, 65536> table;
    static Masks built;
    static bool ready = false;
    if (!ready || !(built == masks)) {
        for (uint32_t p = 0; p < 65536; ++p)
            table[p] = Decode(p, masks);
        built = masks;
        ready = true;
    }
    return table;
}

struct Picture {
    int width = 0, height = 0;
    bool bottomUp = true;
    int bits = 0;
    size_t stride = 0;
    Masks masks;
    const RGBQUAD* palette = nullptr;
    uint32_t paletteSize = 0;
    const uint8_t* data = nullptr;

    const uint8_t* DisplayRow(int row) const
    {
        return data + size_t(bottomUp ? height - 1 - row : row) * stride;
    }
};

bool ReadPicture(const BITMAPINFO* info, const void* bits, Picture* p)
{
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 ||
        h.biHeight < -kMaxSide || h.biHeight > kMaxSide)
        return false;
    p->width = h.biWidth;
    p->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    p->bottomUp = h.biHeight > 0;
    p->bits = h.biBitCount;
    p->stride = (size_t(p->width) * size_t(p->bits) + 31) / 32 * 4;
    p->data = static_cast<const uint8_t*>(bits);
    // Colour masks and palettes sit right after the header as written.
    const auto* after = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    if (h.biCompression == BI_BITFIELDS && (p->bits == 16 || p->bits == 32)) {
        uint32_t m[3];
        std::memcpy(m, after, sizeof m);
        p->masks = Masks{m[0], m[1], m[2]};
        return true;
    }
    if (h.biCompression != BI_RGB) return false;
    switch (p->bits) {
    case 16:
        p->masks = Masks{0x7C00, 0x03E0, 0x001F};
        return true;
    case 24:
    case 32:
        return true;
    case 8:
        p->palette = reinterpret_cast<const RGBQUAD*>(after);
        p->paletteSize = h.biClrUsed && h.biClrUsed < 256 ? h.biClrUsed : 256;
        return true;
    default:
        return false;
    }
}

struct Mapping {
    RECT dest;                // target pixels
    std::vector<int> columns; // source byte offset per dest column, -1 outside
    std::vector<int> rows;    // source display row per dest row, -1 outside
};

// Nearest source index for dest index i of n, over a source run of m from
// first; flipped runs count from the far end. -1 outside the picture.
std::vector<int> Sample(int n, int first, int m, bool flip, int limit)
{
    std::vector<int> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto k = int((2 * int64_t(i) + 1) * m / (2 * int64_t(n)));
        int s = first + (flip ? m - 1 - k : k);
        out[size_t(i)] = s >= 0 && s < limit ? s : -1;
    }
    return out;
}

template <class DecodeAt> void Blit(Raster& raster, const Picture& pic, const Mapping& map, DecodeAt decode)
{
    raster.ForEachClip(map.dest, [&](const RECT& part) {
        int previous = -1; // the source row of the line above, when it was drawn
        for (int y = part.top; y < part.bottom; ++y) {
            int row = map.rows[size_t(y - map.dest.top)];
            uint32_t* out = raster.surface().Row(y);
            if (row >= 0 && row == previous) {
                // Scaled up: the same source row again, copy the line above.
                std::copy(out - raster.surface().width + part.left, out - raster.surface().width + part.right,
                          out + part.left);
                continue;
            }
            previous = row;
            if (row < 0) continue;
            const uint8_t* src = pic.DisplayRow(row);
            const int* cols = map.columns.data();
            for (int x = part.left; x < part.right; ++x)
                if (int c = cols[x - map.dest.left]; c >= 0) out[x] = decode(src + c);
        }
    });
}

void Draw(Raster& raster, const Picture& pic, const Mapping& map)
{
    switch (pic.bits) {
    case 16: {
        const auto& table = Table16(pic.masks);
        Blit(raster, pic, map, [&](const uint8_t* s) { return table[uint32_t(s[0]) | uint32_t(s[1]) << 8]; });
        break;
    }
    case 24:
        Blit(raster, pic, map,
             [](const uint8_t* s) { return uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0]; });
        break;
    case 32:
        if (pic.masks.red == 0) {
            Blit(raster, pic, map,
                 [](const uint8_t* s) { return uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0]; });
        } else {
            Blit(raster, pic, map, [&](const uint8_t* s) {
                uint32_t v;
                std::memcpy(&v, s, 4);
                return Decode(v, pic.masks);
            });
        }
        break;
    case 8:
        Blit(raster, pic, map, [&](const uint8_t* s) {
            if (*s >= pic.paletteSize) return 0u;
            const RGBQUAD& q = pic.palette[*s];
            return uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
        });
        break;
    }
}

} // namespace

PLATFORM_API int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                               int ySrc, int srcWidth, int srcHeight, const void* bits,
                               const BITMAPINFO* info, UINT usage, DWORD rop)
{
    if (!bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
    auto fits = [](int v) { return v >= -kMaxSide && v <= kMaxSide; };
    if (!fits(destWidth) || !fits(destHeight) || !fits(srcWidth) || !fits(srcHeight)) return 0;
    Picture pic;
    if (!ReadPicture(info, bits, &pic)) return 0;
    return WithDc(hdc, 0, [&](Dc& dc) {
        int dw = std::abs(destWidth), dh = std::abs(destHeight);
        int sw = std::abs(srcWidth), sh = std::abs(srcHeight);
        if (!dw || !dh || !sw || !sh) return 0;
        auto start = [](int at, int size) { return Dc::Saturate(size < 0 ? int64_t(at) + size : at); };
        int left = Dc::Saturate(int64_t(start(xDest, destWidth)) + dc.origin.x);
        int top = Dc::Saturate(int64_t(start(yDest, destHeight)) + dc.origin.y);
        int sx = start(xSrc, srcWidth), sy = start(ySrc, srcHeight);
        // A bottom-up picture's source origin is its lower-left corner.
        int srcTop = pic.bottomUp ? pic.height - (sy + sh) : sy;
        Mapping map;
        map.dest = RECT{left, top, left + dw, top + dh};
        map.columns = Sample(dw, sx, sw, (destWidth < 0) != (srcWidth < 0), pic.width);
        for (int& c : map.columns)
            if (c >= 0) c = c * pic.bits / 8;
        map.rows = Sample(dh, srcTop, sh, (destHeight < 0) != (srcHeight < 0), pic.height);
        Raster raster(dc.Target(), dc.clip);
        Draw(raster, pic, map);
        return sh;
    });
}
