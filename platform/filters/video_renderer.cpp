// VideoRenderer: type checks, presentation at the sample's time, lateness.
#include "video_renderer.h"

#include <algorithm>
#include <new>

namespace stockfilters {
namespace {

const REGPINTYPES kVideoTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
};
const REGFILTERPINS kVideoPins[] = {
    {const_cast<LPWSTR>(u"Input"), TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kVideoTypes},
};

// A frame's duration for the quality proportion when the sample says none.
constexpr REFERENCE_TIME kAssumedFrame = 333333; // 30 frames a second

} // namespace

const framework::FilterSetup VideoRenderer::kSetup = {&CLSID_VideoRenderer, u"Video Renderer",
                                                      MERIT_PREFERRED, 1, kVideoPins};

framework::ComObjectBase* VideoRenderer::Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) VideoRenderer(outer);
    // A constructor cannot return an error, so a missing pin or event is found here and reported
    // through *hr.
    if (filter && !filter->Constructed()) *hr = E_OUTOFMEMORY;
    return filter;
}

VideoRenderer::VideoRenderer(IUnknown* outer) : RendererBase(outer, CLSID_VideoRenderer, u"Input")
{
    // The creating thread is the user-interface thread; if the window system
    // refuses now, the first IVideoWindow caller makes the window.
    window_.Create();
}

HRESULT VideoRenderer::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IVideoWindow) return ReturnInterface(&control_, ppv);
    if (riid == IID_IQualProp) return ReturnInterface(static_cast<IQualProp*>(&quality_), ppv);
    return RendererBase::InnerQueryInterface(riid, ppv);
}

// Reset before the state changes, so that no frame of this run is counted and then forgotten.
HRESULT VideoRenderer::Run(REFERENCE_TIME start)
{
    quality_.Reset();
    return RendererBase::Run(start);
}

bool VideoRenderer::NativeSize(LONG* width, LONG* height)
{
    // The streaming thread can change the format while another thread asks, so width and height
    // are read under one lock to belong to the same picture.
    std::lock_guard<std::mutex> guard(formatLock_);
    if (!hasFormat_) return false;
    *width = format_.width;
    *height = format_.height;
    return true;
}

HRESULT VideoRenderer::CheckMediaType(const AM_MEDIA_TYPE* mt)
{
    return ParseVideoType(*mt, nullptr);
}

HRESULT VideoRenderer::SetMediaType(const AM_MEDIA_TYPE* mt)
{
    // Parsed into a local first: a refused type leaves the current format untouched, and the lock
    // is held only for the copy.
    VideoFormat format;
    HRESULT hr = ParseVideoType(*mt, &format);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(formatLock_);
    format_ = format;
    hasFormat_ = true;
    return S_OK;
}

void VideoRenderer::BreakConnection()
{
    std::lock_guard<std::mutex> guard(formatLock_);
    // From here Present draws nothing and NativeSize answers false until a new type is set.
    hasFormat_ = false;
}

void VideoRenderer::StreamingStarted()
{
    if (control_.AutoShow()) window_.ShowSoon();
}

void VideoRenderer::StreamingStopped()
{
    // Otherwise the next run could open with a Flood message that answers lateness from this one.
    lateReported_ = false;
}

// Shown at once: a paused graph shows the frame it will start with.
void VideoRenderer::SampleCued(IMediaSample* sample)
{
    (void)Present(sample);
}

HRESULT VideoRenderer::RenderSample(IMediaSample* sample, const SampleTimes& times)
{
    if (WaitForStreamTime(times.timed ? times.start : INT64_MIN) != S_OK) return S_FALSE;
    if (times.timed) NoteEndTime(times.stopValid ? times.stop : times.start);
    REFERENCE_TIME now = 0;
    const bool synced = times.timed && StreamTimeNow(&now);
    REFERENCE_TIME late = synced ? now - times.start : 0;
    if (late <= kDropLateness && Present(sample)) quality_.FrameDrawn(synced, late);
    else quality_.FrameDropped();
    ReportLateness(late, times);
    return S_OK;
}

// A sample shorter than the picture is not drawn: the blit would read past it.
bool VideoRenderer::Present(IMediaSample* sample)
{
    BYTE* bits = nullptr;
    if (FAILED(sample->GetPointer(&bits)) || !bits) return false;
    VideoFormat format;
    {
        std::lock_guard<std::mutex> guard(formatLock_);
        if (!hasFormat_) return false;
        format = format_;
    }
    LONG length = sample->GetActualDataLength();
    if (length < 0 || static_cast<size_t>(length) < format.imageSize) return false;
    window_.ShowFrame(format, bits);
    return true;
}

void VideoRenderer::ReportLateness(REFERENCE_TIME late, const SampleTimes& times)
{
    Quality q{};
    q.TimeStamp = times.start;
    q.Late = late;
    if (late > kLateNotice) {
        REFERENCE_TIME frame =
            times.stopValid && times.stop > times.start ? times.stop - times.start : kAssumedFrame;
        q.Type = Famine;
        // The share of the present rate that upstream should aim for, in thousandths: a frame of
        // 400000 that is 600000 late gives 400. Lateness beyond nine frames stays at the floor of
        // 100.
        q.Proportion =
            static_cast<LONG>(std::clamp<REFERENCE_TIME>(1000 * frame / (frame + late), 100, 1000));
        lateReported_ = true;
        PassQualityUpstream(q);
    } else if (lateReported_.exchange(false)) {
        // The exchange cleared the flag as it read it, so one Flood ends a late stretch and
        // further punctual samples send nothing.
        q.Type = Flood;
        q.Proportion = 1000;
        PassQualityUpstream(q);
    }
}

} // namespace stockfilters
