// CaptureDrops: the capture pin's account of delivered and dropped frames.
#include "video_capture_drops.h"

#include <algorithm>

namespace stockfilters {

// CaptureStream::Start calls this before it creates the capture thread, so no frame of the new run
// can be counted and then wiped.
void CaptureDrops::Reset()
{
    std::lock_guard<std::mutex> guard(lock_);
    next_ = delivered_ = dropped_ = 0;
    bytes_ = 0;
    droppedNumbers_.clear();
}

void CaptureDrops::Delivered(LONG bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Delivered frames use up numbers too: after three deliveries from a reset, the next drop is
    // recorded as number 3.
    ++next_;
    ++delivered_;
    bytes_ += bytes;
}

void CaptureDrops::Dropped(LONG frames)
{
    // The capture loop passes FramesMissed() for each running frame, often 0, which must change
    // nothing.
    if (frames <= 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    // Never negative, as the loop stops at kKept. With 4094 numbers held and 5 frames dropped, two
    // numbers are stored but both counters still rise by 5.
    const LONG room = kKept - static_cast<LONG>(droppedNumbers_.size());
    for (LONG i = 0; i < std::min(frames, room); ++i) droppedNumbers_.push_back(next_ + i);
    next_ += frames;
    dropped_ += frames;
}

HRESULT CaptureDrops::QueryInterface(REFIID riid, void** ppv)
{
    return pin_->QueryInterface(riid, ppv);
}
ULONG CaptureDrops::AddRef()
{
    return pin_->AddRef();
}
ULONG CaptureDrops::Release()
{
    return pin_->Release();
}

HRESULT CaptureDrops::GetNumDropped(LONG* plDropped)
{
    if (!plDropped) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *plDropped = dropped_;
    return S_OK;
}

HRESULT CaptureDrops::GetNumNotDropped(LONG* plNotDropped)
{
    if (!plNotDropped) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *plNotDropped = delivered_;
    return S_OK;
}

HRESULT CaptureDrops::GetDroppedInfo(LONG lSize, LONG* plArray, LONG* plNumCopied)
{
    if (!plArray || !plNumCopied) return E_POINTER;
    if (lSize <= 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    // Can be fewer than GetNumDropped reports, once more than kKept frames were dropped.
    const LONG copied = std::min(lSize, static_cast<LONG>(droppedNumbers_.size()));
    std::copy_n(droppedNumbers_.begin(), copied, plArray);
    *plNumCopied = copied;
    return S_OK;
}

// Whole division: 100 bytes over 3 frames gives 33. Before the first delivery the answer is 0,
// which avoids dividing by zero.
HRESULT CaptureDrops::GetAverageFrameSize(LONG* plAverageSize)
{
    if (!plAverageSize) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *plAverageSize = delivered_ ? static_cast<LONG>(bytes_ / delivered_) : 0;
    return S_OK;
}

} // namespace stockfilters
