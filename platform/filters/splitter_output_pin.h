// SplitterOutputPin: one output pin of the Media Splitter, carrying one
// stream of the file. It offers exactly the stream's media type, sizes the
// downstream allocator for the stream's largest packets, runs the delivery
// thread of a run (PacketQueue → samples → downstream), and answers
// IMediaSeeking for the filter (TIME_FORMAT_MEDIA_TIME only).
//
// Delivery thread (StartDelivery .. JoinDelivery): COM initialised for the
// filters downstream that run on it; NewSegment, then one sample per packet
// from GetDeliveryBuffer with its times, sync point, preroll and, on the
// first sample, discontinuity; EndOfStream at the end mark. A downstream pin
// that refuses a sample (S_FALSE or a failure) ends the pin's part of the
// run quietly: the queue is closed and the reader no longer waits for it.
// A packet larger than the buffer is dropped and the next sample marked a
// discontinuity: samples are never cut.
#pragma once

#include "packet_queue.h"
#include "splitter_position.h"

#include <atomic>
#include <framework/media_type_record.h>
#include <framework/output_pin_base.h>
#include <thread>

namespace stockfilters {

class MediaSplitter;

class SplitterOutputPin final : public framework::OutputPinBase, public IMediaSeeking {
public:
    // type: the stream's media type, taken over.
    SplitterOutputPin(MediaSplitter* filter, framework::CriticalSection* lock, const WCHAR* name, int stream,
                      const AVCodecParameters& codec, framework::MediaTypeRecord& type);
    // Joins a delivery thread still running.
    ~SplitterOutputPin() override;

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;
    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT ProposeType(int index, framework::MediaTypeRecord* mt) override;
    HRESULT SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    int Stream() const { return stream_; }
    PacketQueue& Queue() { return queue_; }
    // Start time of the latest sample sent in this run, relative to its
    // segment; 0 before the first.
    REFERENCE_TIME LastSent() const { return lastSent_.load(std::memory_order_relaxed); }
    // The segment moved while no run was on.
    void ForgetProgress() { lastSent_.store(0, std::memory_order_relaxed); }

    // The run's delivery thread, driven by the filter under its lock.
    HRESULT StartDelivery(const Segment& segment);
    void JoinDelivery();

    FRAMEWORK_DELEGATE_UNKNOWN

    // IMediaSeeking
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                const GUID* sourceFormat) override;
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) override;
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override;
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override;

private:
    void DeliveryLoop(Segment segment);
    HRESULT Deliver(const StreamItem& item);

    MediaSplitter* const filter_;
    const int stream_;
    framework::MediaTypeRecord type_; // fixed at construction
    ALLOCATOR_PROPERTIES wanted_{};   // buffers the stream needs
    PacketQueue queue_;
    // The delivery thread; started and joined under the filter lock.
    std::thread thread_;
    // Delivery thread only.
    bool discontinuity_ = true;
    std::atomic<REFERENCE_TIME> lastSent_{0};
};

} // namespace stockfilters
