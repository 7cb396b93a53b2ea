// DirectShow value types and constants: the records that filters, pins and the
// graph manager exchange (media types, allocator and sample properties, filter
// and pin information, quality messages, filter registration records), the
// format blocks that describe video and audio, and the published numbers
// (merits, sample flags, seeking flags, event codes).
//
// Every record keeps its published field order. Field sizes follow the Windows
// data model (LONG, DWORD, BOOL 32-bit; pointers and handles pointer-sized), so
// the host's natural layout differs from the 32-bit device only where pointers
// sit: use sizeof/offsetof on the host, never the device's byte counts. The
// one exception is WAVEFORMATEX, which is packed on bytes as published.
// Include <platform/dshow.h> for the whole contract.
#pragma once

#include <platform/gdi.h>
#include <platform/unknwn.h>

// --- Small types -----------------------------------------------------------

using REFTIME = double;       // seconds, for IMediaPosition
using OAFilterState = LONG;   // a FILTER_STATE carried as an automation LONG
using OAHWND = LONG_PTR;      // a window handle carried as an automation integer
using OAEVENT = LONG_PTR;     // an event handle carried as an automation integer
using HEVENT = DWORD_PTR;     // event signalled by IReferenceClock::AdviseTime
using HSEMAPHORE = DWORD_PTR; // semaphore released by IReferenceClock::AdvisePeriodic

inline constexpr LONG OATRUE = -1;
inline constexpr LONG OAFALSE = 0;

enum FILTER_STATE : int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION : int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum QualityMessageType : int32_t { Famine = 0, Flood = 1 };

inline constexpr int MAX_FILTER_NAME = 128;
inline constexpr int MAX_PIN_NAME = 128;

// FOURCC codes: four characters, the first in the lowest byte.
#define MAKEFOURCC(ch0, ch1, ch2, ch3)                                                                       \
    ((DWORD)(BYTE)(ch0) | ((DWORD)(BYTE)(ch1) << 8) | ((DWORD)(BYTE)(ch2) << 16) | ((DWORD)(BYTE)(ch3) << 24))

// A FOURCC media subtype is the base GUID {00000000-0000-0010-8000-00AA00389B71}
// with the FOURCC (as a little-endian number) in Data1.
inline constexpr GUID FourCCGuidBase = {
    0x00000000, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

constexpr GUID FourCCGuid(DWORD fourcc)
{
    GUID g = FourCCGuidBase;
    g.Data1 = fourcc;
    return g;
}

// True when the GUID equals the FOURCC base in every field but Data1.
constexpr bool IsFourCCGuid(REFGUID g)
{
    GUID rest = g;
    rest.Data1 = 0;
    return IsEqualGUID(rest, FourCCGuidBase);
}

// --- Media types and transport ----------------------------------------------

// A media type. The format block (pbFormat, cbFormat bytes) is task memory
// (CoTaskMemAlloc) whenever the record crosses an interface; pUnk, when set,
// holds one reference.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};
using PAM_MEDIA_TYPE = AM_MEDIA_TYPE*;

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer; // bytes per buffer, prefix not included
    LONG cbAlign;  // never 0
    LONG cbPrefix; // bytes reserved in front of each buffer
};

// IMediaSample2 properties. Callers pass a prefix of this record (cbData bytes),
// so the field order is the contract.
struct AM_SAMPLE2_PROPERTIES {
    DWORD cbData;
    DWORD dwTypeSpecificFlags;
    DWORD dwSampleFlags; // AM_SAMPLE_* bits
    LONG lActual;
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    DWORD dwStreamId; // AM_STREAM_MEDIA or AM_STREAM_CONTROL
    AM_MEDIA_TYPE* pMediaType;
    BYTE* pbBuffer;
    LONG cbBuffer;
};

struct IFilterGraph;
struct IBaseFilter;

struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph; // holds a reference when not null; the caller releases it
};

struct PIN_INFO {
    IBaseFilter* pFilter; // holds a reference; the caller releases it
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};

struct Quality {
    QualityMessageType Type;
    LONG Proportion; // 1000 keeps the rate; below slows down, above speeds up
    REFERENCE_TIME Late;
    REFERENCE_TIME TimeStamp;
};

// --- Filter registration -----------------------------------------------------

// One filter as IEnumRegFilters hands it out: one task-memory block that also
// holds the name.
struct REGFILTER {
    CLSID Clsid;
    LPWSTR Name;
};

struct REGPINTYPES {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
};
using AMOVIESETUP_MEDIATYPE = REGPINTYPES;

struct REGFILTERPINS {
    LPWSTR strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero; // the pin may have no instance
    BOOL bMany; // the pin may have many instances
    const CLSID* clsConnectsToFilter;
    const WCHAR* strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
};
using AMOVIESETUP_PIN = REGFILTERPINS;

// --- Format blocks -------------------------------------------------------------

// BITMAPINFOHEADER (the picture part of the video format blocks) is the GDI
// record of <platform/gdi.h>.

// FORMAT_VideoInfo. A palette or bit masks may follow bmiHeader in the block.
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

// FORMAT_VideoInfo2.
struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    DWORD dwInterlaceFlags;
    DWORD dwCopyProtectFlags;
    DWORD dwPictAspectRatioX;
    DWORD dwPictAspectRatioY;
    union {
        DWORD dwControlFlags;
        DWORD dwReserved1;
    };
    DWORD dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};

// FORMAT_WaveFormatEx. Packed on bytes as published: 18 bytes, cbSize extra
// bytes follow.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)

inline constexpr WORD WAVE_FORMAT_PCM = 0x0001;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 0x0003;

// --- Merit (IFilterMapper::RegisterFilter) --------------------------------------

// Intelligent connect never tries a filter at or below MERIT_DO_NOT_USE.
inline constexpr DWORD MERIT_PREFERRED = 0x800000;
inline constexpr DWORD MERIT_NORMAL = 0x600000;
inline constexpr DWORD MERIT_UNLIKELY = 0x400000;
inline constexpr DWORD MERIT_DO_NOT_USE = 0x200000;
inline constexpr DWORD MERIT_SW_COMPRESSOR = 0x100000;
inline constexpr DWORD MERIT_HW_COMPRESSOR = 0x100050;

// --- Samples ---------------------------------------------------------------------

// AM_SAMPLE2_PROPERTIES.dwSampleFlags.
inline constexpr DWORD AM_SAMPLE_SPLICEPOINT = 0x01;
inline constexpr DWORD AM_SAMPLE_PREROLL = 0x02;
inline constexpr DWORD AM_SAMPLE_DATADISCONTINUITY = 0x04;
inline constexpr DWORD AM_SAMPLE_TYPECHANGED = 0x08;
inline constexpr DWORD AM_SAMPLE_TIMEVALID = 0x10;
inline constexpr DWORD AM_SAMPLE_TIMEDISCONTINUITY = 0x40;
inline constexpr DWORD AM_SAMPLE_FLUSH_ON_PAUSE = 0x80;
inline constexpr DWORD AM_SAMPLE_STOPVALID = 0x100;
inline constexpr DWORD AM_SAMPLE_ENDOFSTREAM = 0x200;

// AM_SAMPLE2_PROPERTIES.dwStreamId.
inline constexpr DWORD AM_STREAM_MEDIA = 0;
inline constexpr DWORD AM_STREAM_CONTROL = 1;

// IMemAllocator::GetBuffer flags.
inline constexpr DWORD AM_GBF_PREVFRAMESKIPPED = 1;
inline constexpr DWORD AM_GBF_NOTASYNCPOINT = 2;
inline constexpr DWORD AM_GBF_NOWAIT = 4;
inline constexpr DWORD AM_GBF_NODDSURFACELOCK = 8;

// IAMFilterMiscFlags::GetMiscFlags.
inline constexpr ULONG AM_FILTER_MISC_FLAGS_IS_RENDERER = 0x1;
inline constexpr ULONG AM_FILTER_MISC_FLAGS_IS_SOURCE = 0x2;

// --- Seeking -----------------------------------------------------------------------

// IMediaSeeking::GetCapabilities / CheckCapabilities.
inline constexpr DWORD AM_SEEKING_CanSeekAbsolute = 0x1;
inline constexpr DWORD AM_SEEKING_CanSeekForwards = 0x2;
inline constexpr DWORD AM_SEEKING_CanSeekBackwards = 0x4;
inline constexpr DWORD AM_SEEKING_CanGetCurrentPos = 0x8;
inline constexpr DWORD AM_SEEKING_CanGetStopPos = 0x10;
inline constexpr DWORD AM_SEEKING_CanGetDuration = 0x20;
inline constexpr DWORD AM_SEEKING_CanPlayBackwards = 0x40;
inline constexpr DWORD AM_SEEKING_CanDoSegments = 0x80;
inline constexpr DWORD AM_SEEKING_Source = 0x100;

// IMediaSeeking::SetPositions flags: one positioning value in the low two bits
// plus modifiers.
inline constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
inline constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;
inline constexpr DWORD AM_SEEKING_RelativePositioning = 0x2;
inline constexpr DWORD AM_SEEKING_IncrementalPositioning = 0x3;
inline constexpr DWORD AM_SEEKING_PositioningBitsMask = 0x3;
inline constexpr DWORD AM_SEEKING_SeekToKeyFrame = 0x4;
inline constexpr DWORD AM_SEEKING_ReturnTime = 0x8;
inline constexpr DWORD AM_SEEKING_Segment = 0x10;
inline constexpr DWORD AM_SEEKING_NoFlush = 0x20;

// --- Graph events and options ---------------------------------------------------------

// Event codes (IMediaEventSink::Notify, IMediaEvent::GetEvent).
inline constexpr LONG EC_COMPLETE = 0x01; // param1 HRESULT, param2 the renderer's IBaseFilter or 0
inline constexpr LONG EC_USERABORT = 0x02;
inline constexpr LONG EC_ERRORABORT = 0x03; // param1 HRESULT of the failure
inline constexpr LONG EC_TIME = 0x04;
inline constexpr LONG EC_REPAINT = 0x05;
inline constexpr LONG EC_STREAM_ERROR_STOPPED = 0x06;
inline constexpr LONG EC_STREAM_ERROR_STILLPLAYING = 0x07;
inline constexpr LONG EC_ERROR_STILLPLAYING = 0x08;
inline constexpr LONG EC_PALETTE_CHANGED = 0x09;
inline constexpr LONG EC_VIDEO_SIZE_CHANGED = 0x0A;
inline constexpr LONG EC_QUALITY_CHANGE = 0x0B;
inline constexpr LONG EC_SHUTTING_DOWN = 0x0C;
inline constexpr LONG EC_CLOCK_CHANGED = 0x0D;
inline constexpr LONG EC_PAUSED = 0x0E;
inline constexpr LONG EC_OPENING_FILE = 0x10;
inline constexpr LONG EC_BUFFERING_DATA = 0x11;
inline constexpr LONG EC_FULLSCREEN_LOST = 0x12;
inline constexpr LONG EC_ACTIVATE = 0x13;
inline constexpr LONG EC_STEP_COMPLETE = 0x24;
inline constexpr LONG EC_USER = 0x8000; // first code free for filters and applications

// IMediaEventEx::SetNotifyFlags.
inline constexpr LONG AM_MEDIAEVENT_NONOTIFY = 0x01;

// IFilterGraph2::RenderEx.
inline constexpr DWORD AM_RENDEREX_RENDERTOEXISTINGRENDERERS = 0x01;
