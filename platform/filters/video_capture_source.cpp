// The media types of capture formats.
#include "video_capture_source.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace stockfilters {

// Builds a DirectShow media type from a CaptureFormat: a video header, followed for 16-bit
// pictures by three colour masks, is filled on the stack and handed to mt through AssignFrom.
void MakeCaptureType(const CaptureFormat& format, framework::MediaTypeRecord* mt)
{
    // VIDEOINFO keeps the colour masks right after the picture header.
    struct Block {
        VIDEOINFOHEADER vih;
        DWORD masks[3];
    } block{};
    const RECT picture = {0, 0, format.width, format.height};
    VIDEOINFOHEADER& vih = block.vih;
    vih.rcSource = picture;
    vih.rcTarget = picture;
    vih.AvgTimePerFrame = format.frameDuration;
    if (format.frameDuration > 0) {
        // Bytes x 8 x 10000000 / duration in 100 ns units, in 64 bits because the product outgrows
        // 32: 50688 bytes every 666666 units give 6082566 bits a second.
        uint64_t bits = uint64_t(format.ImageSize()) * 8 * 10000000 / uint64_t(format.frameDuration);
        vih.dwBitRate = static_cast<DWORD>(std::min<uint64_t>(bits, UINT32_MAX));
    }
    BITMAPINFOHEADER& bmi = vih.bmiHeader;
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = format.width;
    bmi.biHeight = format.height; // bottom-up
    bmi.biPlanes = 1;
    bmi.biBitCount = format.BitCount();
    // For 16 bits BI_RGB would mean 5-5-5, so 5-6-5 needs BI_BITFIELDS and explicit masks.
    bmi.biCompression = format.BitCount() == 16 ? BI_BITFIELDS : BI_RGB;
    bmi.biSizeImage = static_cast<DWORD>(format.ImageSize());
    block.masks[0] = 0xF800;
    block.masks[1] = 0x07E0;
    block.masks[2] = 0x001F;

    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = format.subtype;
    type.bFixedSizeSamples = TRUE;
    type.bTemporalCompression = FALSE;
    type.lSampleSize = static_cast<ULONG>(format.ImageSize());
    type.formattype = FORMAT_VideoInfo;
    // The masks are filled in for both depths but counted only for 16 bits: 88 + 12 = 100 bytes,
    // against 88 for RGB24.
    type.cbFormat = static_cast<ULONG>(format.BitCount() == 16 ? offsetof(Block, masks) + sizeof block.masks
                                                               : sizeof(VIDEOINFOHEADER));
    type.pbFormat = reinterpret_cast<BYTE*>(&block);
    mt->AssignFrom(type);
}

} // namespace stockfilters
