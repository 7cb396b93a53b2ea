// VideoFormat: the picture a video renderer draws, read from a media type.
//
// The renderer takes uncompressed RGB (MEDIATYPE_Video with RGB565, RGB24 or
// RGB32 and a VIDEOINFOHEADER), rows bottom-up (positive biHeight) or
// top-down (negative), each row padded to 4 bytes as DIBs are. ParseVideoType
// checks everything a blit relies on, so a sample of ImageSize() bytes can be
// handed to StretchDIBits with Info() without reading past its end.
#pragma once

#include <cstddef>
#include <platform/dshow.h>

namespace stockfilters {

struct VideoFormat {
    GUID subtype = GUID_NULL;
    LONG width = 0;
    LONG height = 0; // rows, always positive
    bool topDown = false;
    WORD bitCount = 0;
    LONG stride = 0;                  // bytes per row
    size_t imageSize = 0;             // stride * height
    REFERENCE_TIME frameDuration = 0; // AvgTimePerFrame; 0 when unknown

    // A BITMAPINFO for StretchDIBits: 16-bit pictures carry the 5-6-5 masks.
    struct Bitmap {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } bitmap{};

    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&bitmap); }
};

// The largest picture side taken; it keeps every size computation in range.
inline constexpr LONG kMaxVideoSide = 8192;

// S_OK and *out filled when the renderer can draw mt; VFW_E_TYPE_NOT_ACCEPTED
// otherwise (out untouched). out may be null for a test only.
HRESULT ParseVideoType(const AM_MEDIA_TYPE& mt, VideoFormat* out);

} // namespace stockfilters
