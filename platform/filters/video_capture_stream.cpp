// The capture thread: wait for a frame, fill a buffer, stamp it, deliver it.
#include "video_capture_stream.h"

#include "video_capture.h"

#include <framework/com_ref.h>

namespace stockfilters {

CaptureStream::~CaptureStream()
{
    RequestStop();
    Join();
    if (stop_) CloseHandle(stop_);
}

HRESULT CaptureStream::Start(CaptureSource* source, const CaptureFormat& format)
{
    if (thread_) return E_UNEXPECTED;
    if (!stop_ && !(stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr))) return E_OUTOFMEMORY;
    ResetEvent(stop_);
    source_ = source;
    format_ = format;
    filter_->CapturePin()->Drops().Reset();
    thread_ = CreateThread(nullptr, 0, &CaptureStream::ThreadMain, this, 0, nullptr);
    return thread_ ? S_OK : E_OUTOFMEMORY;
}

void CaptureStream::RequestStop()
{
    if (stop_) SetEvent(stop_);
}

void CaptureStream::Join()
{
    if (!thread_) return;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

bool CaptureStream::Stopping() const
{
    return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0;
}

DWORD CaptureStream::ThreadMain(LPVOID self)
{
    static_cast<CaptureStream*>(self)->Loop();
    return 0;
}

void CaptureStream::Loop()
{
    bool first = true; // the first sample of a run is a discontinuity
    for (;;) {
        HRESULT hr = source_->WaitFrame(stop_);
        if (hr == S_FALSE) return;
        if (FAILED(hr)) { // the camera failed: the stream cannot go on
            if (!Stopping()) filter_->NotifyGraph(EC_ERRORABORT, hr, 0);
            return;
        }
        if (filter_->CurrentState() != State_Running) {
            source_->DropFrame();
            first = true;
            continue;
        }
        CaptureDrops& drops = filter_->CapturePin()->Drops();
        drops.Dropped(source_->FramesMissed());
        // A failure means downstream refused the sample or the allocator was
        // decommitted for Stop: this run is over, as for any pushing source.
        hr = Deliver(first);
        if (hr == S_OK) drops.Delivered(format_.ImageSize());
        else if (!Stopping()) drops.Dropped(1);
        if (FAILED(hr)) return;
        if (hr == S_OK) first = false;
    }
}

// S_OK delivered; S_FALSE skipped (a bad frame, or downstream flushing).
HRESULT CaptureStream::Deliver(bool discontinuity)
{
    REFERENCE_TIME start = 0;
    bool timed = filter_->GetStreamTime(start) == S_OK; // the moment the frame came
    framework::ComRef<IMediaSample> sample;
    HRESULT hr = filter_->CapturePin()->GetOutputBuffer(sample.Out(), nullptr, nullptr, 0);
    if (FAILED(hr)) {
        source_->DropFrame();
        return hr;
    }
    BYTE* data = nullptr;
    LONG size = sample->GetSize();
    if (FAILED(sample->GetPointer(&data)) || !data || size < format_.ImageSize()) {
        source_->DropFrame();
        filter_->NotifyGraph(EC_ERRORABORT, VFW_E_BUFFER_OVERFLOW, 0);
        return VFW_E_BUFFER_OVERFLOW;
    }
    if (FAILED(source_->ReadFrame(data, size))) return S_FALSE;
    REFERENCE_TIME stop = start + format_.frameDuration;
    sample->SetTime(timed ? &start : nullptr, timed ? &stop : nullptr);
    sample->SetActualDataLength(format_.ImageSize());
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    hr = filter_->CapturePin()->Send(sample.get());
    return FAILED(hr) ? hr : (hr == S_OK ? S_OK : S_FALSE);
}

} // namespace stockfilters
