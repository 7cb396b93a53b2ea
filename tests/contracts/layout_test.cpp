// Layouts of the DirectShow records that travel between modules and into
// files. Each record's fields are listed here in their published order with
// their published types; the test lays them out naturally (each field at the
// next offset aligned for it) and checks that the header put them there. A
// swapped field, a 64-bit "long" or a missing field moves an offset. The same
// list laid out with 4-byte pointers gives the 32-bit device's size, which
// must match the sizes documents quote.
#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <initializer_list>
#include <platform/dshow.h>
#include <type_traits>

namespace {

struct Field {
    const char* name;
    size_t offset; // where the header puts it on this host
    size_t size;
    size_t align;
    size_t deviceSize; // on the 32-bit device: pointers are 4 bytes
    size_t deviceAlign;
};

template <class T> constexpr Field MakeField(const char* name, size_t offset)
{
    if constexpr (std::is_pointer_v<T>)
        return {name, offset, sizeof(T), alignof(T), 4, 4};
    else
        return {name, offset, sizeof(T), alignof(T), sizeof(T), alignof(T)};
}

#define FIELD(S, m) MakeField<decltype(S::m)>(#m, offsetof(S, m))

constexpr size_t AlignUp(size_t n, size_t a)
{
    return (n + a - 1) / a * a;
}

struct Record {
    const char* name;
    size_t size;
    std::initializer_list<Field> fields;
    size_t quotedDeviceSize; // 0 when no document quotes one
};

void CheckNaturalLayout(const Record& r)
{
    size_t host = 0, hostAlign = 1, device = 0, deviceAlign = 1;
    for (const Field& f : r.fields) {
        host = AlignUp(host, f.align);
        EXPECT_EQ(f.offset, host) << r.name << "." << f.name;
        host += f.size;
        hostAlign = std::max(hostAlign, f.align);
        device = AlignUp(device, f.deviceAlign) + f.deviceSize;
        deviceAlign = std::max(deviceAlign, f.deviceAlign);
    }
    EXPECT_EQ(r.size, AlignUp(host, hostAlign)) << r.name << ": fields missing or extra";
    if (r.quotedDeviceSize != 0) {
        EXPECT_EQ(AlignUp(device, deviceAlign), r.quotedDeviceSize) << r.name << " on the device";
    }
}

TEST(Layout, RecordsFollowThePublishedFieldOrder)
{
    const Record records[] = {
        {"AM_MEDIA_TYPE",
         sizeof(AM_MEDIA_TYPE),
         {FIELD(AM_MEDIA_TYPE, majortype), FIELD(AM_MEDIA_TYPE, subtype),
          FIELD(AM_MEDIA_TYPE, bFixedSizeSamples), FIELD(AM_MEDIA_TYPE, bTemporalCompression),
          FIELD(AM_MEDIA_TYPE, lSampleSize), FIELD(AM_MEDIA_TYPE, formattype), FIELD(AM_MEDIA_TYPE, pUnk),
          FIELD(AM_MEDIA_TYPE, cbFormat), FIELD(AM_MEDIA_TYPE, pbFormat)},
         72},
        {"AM_SAMPLE2_PROPERTIES",
         sizeof(AM_SAMPLE2_PROPERTIES),
         {FIELD(AM_SAMPLE2_PROPERTIES, cbData), FIELD(AM_SAMPLE2_PROPERTIES, dwTypeSpecificFlags),
          FIELD(AM_SAMPLE2_PROPERTIES, dwSampleFlags), FIELD(AM_SAMPLE2_PROPERTIES, lActual),
          FIELD(AM_SAMPLE2_PROPERTIES, tStart), FIELD(AM_SAMPLE2_PROPERTIES, tStop),
          FIELD(AM_SAMPLE2_PROPERTIES, dwStreamId), FIELD(AM_SAMPLE2_PROPERTIES, pMediaType),
          FIELD(AM_SAMPLE2_PROPERTIES, pbBuffer), FIELD(AM_SAMPLE2_PROPERTIES, cbBuffer)},
         48},
        {"ALLOCATOR_PROPERTIES",
         sizeof(ALLOCATOR_PROPERTIES),
         {FIELD(ALLOCATOR_PROPERTIES, cBuffers), FIELD(ALLOCATOR_PROPERTIES, cbBuffer),
          FIELD(ALLOCATOR_PROPERTIES, cbAlign), FIELD(ALLOCATOR_PROPERTIES, cbPrefix)},
         16},
        {"FILTER_INFO", sizeof(FILTER_INFO), {FIELD(FILTER_INFO, achName), FIELD(FILTER_INFO, pGraph)}, 0},
        {"PIN_INFO",
         sizeof(PIN_INFO),
         {FIELD(PIN_INFO, pFilter), FIELD(PIN_INFO, dir), FIELD(PIN_INFO, achName)},
         0},
        {"Quality",
         sizeof(Quality),
         {FIELD(Quality, Type), FIELD(Quality, Proportion), FIELD(Quality, Late), FIELD(Quality, TimeStamp)},
         0},
        {"REGFILTER", sizeof(REGFILTER), {FIELD(REGFILTER, Clsid), FIELD(REGFILTER, Name)}, 0},
        {"REGFILTERPINS",
         sizeof(REGFILTERPINS),
         {FIELD(REGFILTERPINS, strName), FIELD(REGFILTERPINS, bRendered), FIELD(REGFILTERPINS, bOutput),
          FIELD(REGFILTERPINS, bZero), FIELD(REGFILTERPINS, bMany), FIELD(REGFILTERPINS, clsConnectsToFilter),
          FIELD(REGFILTERPINS, strConnectsToPin), FIELD(REGFILTERPINS, nMediaTypes),
          FIELD(REGFILTERPINS, lpMediaType)},
         0},
        {"BITMAPINFOHEADER",
         sizeof(BITMAPINFOHEADER),
         {FIELD(BITMAPINFOHEADER, biSize), FIELD(BITMAPINFOHEADER, biWidth),
          FIELD(BITMAPINFOHEADER, biHeight), FIELD(BITMAPINFOHEADER, biPlanes),
          FIELD(BITMAPINFOHEADER, biBitCount), FIELD(BITMAPINFOHEADER, biCompression),
          FIELD(BITMAPINFOHEADER, biSizeImage), FIELD(BITMAPINFOHEADER, biXPelsPerMeter),
          FIELD(BITMAPINFOHEADER, biYPelsPerMeter), FIELD(BITMAPINFOHEADER, biClrUsed),
          FIELD(BITMAPINFOHEADER, biClrImportant)},
         40},
        {"VIDEOINFOHEADER",
         sizeof(VIDEOINFOHEADER),
         {FIELD(VIDEOINFOHEADER, rcSource), FIELD(VIDEOINFOHEADER, rcTarget),
          FIELD(VIDEOINFOHEADER, dwBitRate), FIELD(VIDEOINFOHEADER, dwBitErrorRate),
          FIELD(VIDEOINFOHEADER, AvgTimePerFrame), FIELD(VIDEOINFOHEADER, bmiHeader)},
         88},
        {"VIDEOINFOHEADER2",
         sizeof(VIDEOINFOHEADER2),
         {FIELD(VIDEOINFOHEADER2, rcSource), FIELD(VIDEOINFOHEADER2, rcTarget),
          FIELD(VIDEOINFOHEADER2, dwBitRate), FIELD(VIDEOINFOHEADER2, dwBitErrorRate),
          FIELD(VIDEOINFOHEADER2, AvgTimePerFrame), FIELD(VIDEOINFOHEADER2, dwInterlaceFlags),
          FIELD(VIDEOINFOHEADER2, dwCopyProtectFlags), FIELD(VIDEOINFOHEADER2, dwPictAspectRatioX),
          FIELD(VIDEOINFOHEADER2, dwPictAspectRatioY), FIELD(VIDEOINFOHEADER2, dwControlFlags),
          FIELD(VIDEOINFOHEADER2, dwReserved2), FIELD(VIDEOINFOHEADER2, bmiHeader)},
         112},
    };
    for (const Record& r : records)
        CheckNaturalLayout(r);
}

// Format blocks hold no pointers, so they have the device's size on every host;
// files and peers rely on it.
static_assert(sizeof(VIDEOINFOHEADER) == 88 && offsetof(VIDEOINFOHEADER, bmiHeader) == 48);
static_assert(sizeof(VIDEOINFOHEADER2) == 112 && offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);
static_assert(offsetof(VIDEOINFOHEADER2, dwReserved1) == offsetof(VIDEOINFOHEADER2, dwControlFlags));

// WAVEFORMATEX is packed on bytes: 18 bytes, no tail padding.
static_assert(sizeof(WAVEFORMATEX) == 18 && alignof(WAVEFORMATEX) == 1);
static_assert(offsetof(WAVEFORMATEX, nChannels) == 2 && offsetof(WAVEFORMATEX, nSamplesPerSec) == 4 &&
              offsetof(WAVEFORMATEX, nAvgBytesPerSec) == 8 && offsetof(WAVEFORMATEX, nBlockAlign) == 12 &&
              offsetof(WAVEFORMATEX, wBitsPerSample) == 14 && offsetof(WAVEFORMATEX, cbSize) == 16);

// Enumerations cross interfaces as 32-bit values.
static_assert(sizeof(FILTER_STATE) == 4 && sizeof(PIN_DIRECTION) == 4 && sizeof(QualityMessageType) == 4);
static_assert(sizeof(OAHWND) == sizeof(void*) && sizeof(HEVENT) == sizeof(void*));

// The FOURCC rule against published values: 'YUY2' is 32595559-0000-0010-8000-00AA00389B71.
static_assert(MEDIASUBTYPE_YUY2 ==
              GUID{0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}});
static_assert(MEDIATYPE_Video.Data1 == 0x73646976 && MEDIASUBTYPE_PCM.Data1 == 0x00000001);
static_assert(MEDIASUBTYPE_YV12.Data1 == 0x32315659);
static_assert(IsFourCCGuid(MEDIATYPE_Audio) && IsFourCCGuid(FourCCGuid(0)));
static_assert(!IsFourCCGuid(GUID_NULL) && !IsFourCCGuid(MEDIASUBTYPE_RGB565));

} // namespace
