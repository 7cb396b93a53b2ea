// CaptureDrops: the capture pin's IAMDroppedFrames, the account of the frames
// the camera produced while the filter ran: each gets a number (0 for the
// first of the stream), and is either delivered or dropped. A frame is
// dropped when no buffer could be had for it, when it was bad, when
// downstream refused it, or when the capture thread was still busy with an
// earlier one while the camera produced it (the camera says how many it
// skipped). Frames while paused are not captured and do not count.
//
// The account starts afresh when the stream starts (Stopped -> Paused), so
// it covers the current stream. It keeps the numbers of the first kKept
// dropped frames (our bound: GetDroppedInfo hands out at most that many).
// The average frame size is the bytes delivered over the frames delivered.
//
// It shares the pin's identity (IUnknown goes to the pin). The capture
// thread counts; any thread reads. lock_ is a leaf lock.
#pragma once

#include <mutex>
#include <platform/dshow.h>
#include <vector>

namespace stockfilters {

class CaptureDrops final : public IAMDroppedFrames {
public:
    static constexpr LONG kKept = 4096;

    explicit CaptureDrops(IUnknown* pin) : pin_(pin) {}
    CaptureDrops(const CaptureDrops&) = delete;
    CaptureDrops& operator=(const CaptureDrops&) = delete;

    void Reset();
    void Delivered(LONG bytes);
    void Dropped(LONG frames);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetNumDropped(LONG* plDropped) override;
    HRESULT STDMETHODCALLTYPE GetNumNotDropped(LONG* plNotDropped) override;
    HRESULT STDMETHODCALLTYPE GetDroppedInfo(LONG lSize, LONG* plArray, LONG* plNumCopied) override;
    HRESULT STDMETHODCALLTYPE GetAverageFrameSize(LONG* plAverageSize) override;

private:
    IUnknown* const pin_; // not counted: the pin holds this object
    std::mutex lock_;     // leaf; guards the account below
    LONG next_ = 0;       // the number the next frame gets
    LONG delivered_ = 0;
    LONG dropped_ = 0;
    long long bytes_ = 0; // delivered
    std::vector<LONG> droppedNumbers_;
};

} // namespace stockfilters
