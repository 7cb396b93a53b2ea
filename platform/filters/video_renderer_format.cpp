// Reading and checking the video renderer's media types.
#include "video_renderer_format.h"

#include <cstdint>
#include <cstring>

namespace stockfilters {
namespace {

constexpr DWORD kMasks565[3] = {0xF800, 0x07E0, 0x001F};
constexpr DWORD kMasks888[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// The bits per pixel of an accepted subtype, or 0.
WORD BitsOf(REFGUID subtype)
{
    if (subtype == MEDIASUBTYPE_RGB565) return 16;
    if (subtype == MEDIASUBTYPE_RGB24) return 24;
    if (subtype == MEDIASUBTYPE_RGB32) return 32;
    return 0;
}

// BI_BITFIELDS masks, when the block carries them (VIDEOINFO keeps them right
// after the picture header), must be the layout the subtype names.
bool MasksMatch(const AM_MEDIA_TYPE& mt, WORD bits)
{
    constexpr size_t at = offsetof(VIDEOINFOHEADER, bmiHeader) + sizeof(BITMAPINFOHEADER);
    if (mt.cbFormat < at + sizeof kMasks565) return true; // none given: the subtype's own
    DWORD masks[3];
    std::memcpy(masks, mt.pbFormat + at, sizeof masks);
    return std::memcmp(masks, bits == 16 ? kMasks565 : kMasks888, sizeof masks) == 0;
}

bool CompressionFits(const AM_MEDIA_TYPE& mt, const BITMAPINFOHEADER& bmi)
{
    if (bmi.biCompression == BI_RGB) return true;
    if (bmi.biCompression != BI_BITFIELDS || bmi.biBitCount == 24) return false;
    return MasksMatch(mt, bmi.biBitCount);
}

} // namespace

HRESULT ParseVideoType(const AM_MEDIA_TYPE& mt, VideoFormat* out)
{
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo) return VFW_E_TYPE_NOT_ACCEPTED;
    WORD bits = BitsOf(mt.subtype);
    if (!bits || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return VFW_E_TYPE_NOT_ACCEPTED;
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, mt.pbFormat, sizeof vih); // the block need not be aligned
    const BITMAPINFOHEADER& bmi = vih.bmiHeader;
    if (bmi.biBitCount != bits || !CompressionFits(mt, bmi)) return VFW_E_TYPE_NOT_ACCEPTED;
    int64_t rows = bmi.biHeight < 0 ? -static_cast<int64_t>(bmi.biHeight) : bmi.biHeight;
    if (bmi.biWidth <= 0 || bmi.biWidth > kMaxVideoSide || rows <= 0 || rows > kMaxVideoSide)
        return VFW_E_TYPE_NOT_ACCEPTED;
    LONG height = static_cast<LONG>(rows);
    if (!out) return S_OK;

    VideoFormat f;
    f.subtype = mt.subtype;
    f.width = bmi.biWidth;
    f.height = height;
    f.topDown = bmi.biHeight < 0;
    f.bitCount = bits;
    f.stride = ((f.width * bits + 31) / 32) * 4;
    f.imageSize = static_cast<size_t>(f.stride) * static_cast<size_t>(f.height);
    f.frameDuration = vih.AvgTimePerFrame > 0 ? vih.AvgTimePerFrame : 0;
    BITMAPINFOHEADER& h = f.bitmap.header;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = f.width;
    h.biHeight = f.topDown ? -f.height : f.height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biCompression = bits == 16 ? BI_BITFIELDS : BI_RGB;
    h.biSizeImage = static_cast<DWORD>(f.imageSize);
    std::memcpy(f.bitmap.masks, kMasks565, sizeof kMasks565);
    *out = f;
    return S_OK;
}

} // namespace stockfilters
