// TestSink: a renderer built on the framework for the stock filters' tests
// and benchmark. Its one input pin accepts the types a predicate allows
// (default: everything), records what arrives (sample properties, optionally
// the bytes, ends of stream, segments, flushes) and lets a test wait for it.
// It never waits for a clock: samples are taken as fast as they come, which
// is what a null renderer in a benchmark does too.
//
//   auto sink = TestSink::Make();
//   sink->accept = [](const AM_MEDIA_TYPE& mt) { return mt.subtype == MEDIASUBTYPE_RGB24; };
//   ConnectPins(decoderOutput, sink->Pin());
//   ... sink->WaitForEndOfStream(5000) ...
//
// holdSamples keeps a reference on every sample, so that an upstream
// allocator runs dry and its filter waits for a buffer (Stop must end that).
#pragma once

#include <atomic>
#include <condition_variable>
#include <framework/com_ref.h>
#include <framework/filter_base.h>
#include <framework/input_pin_base.h>
#include <functional>
#include <mutex>
#include <vector>

namespace stockfilters::testing {

struct SeenSample {
    AM_SAMPLE2_PROPERTIES props{};
    std::vector<BYTE> data; // only with keepData
};

struct SeenSegment {
    REFERENCE_TIME start, stop;
    double rate;
};

class TestSink;

class TestSinkPin final : public framework::InputPinBase {
public:
    explicit TestSinkPin(TestSink* sink, framework::CriticalSection* lock);

    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT ProposeType(int index, framework::MediaTypeRecord* mt) override;

    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    TestSink* const sink_;
};

class TestSink final : public framework::FilterBase {
public:
    // A new sink with one reference, held by the ComRef.
    static framework::ComRef<IBaseFilter> Make(TestSink** sink);
    ~TestSink() override;

    int PinCount() override { return 1; }
    framework::PinBase* PinAt(int index) override { return index == 0 ? pin_ : nullptr; }
    IPin* Pin() { return pin_->AsPin(); }
    const AM_MEDIA_TYPE& ConnectedType() const { return pin_->MediaType(); }

    // Set before connecting / running.
    std::function<bool(const AM_MEDIA_TYPE&)> accept;
    bool keepData = false;
    std::atomic<bool> holdSamples{false};

    // Snapshots and waits; safe from any thread.
    std::vector<SeenSample> Samples();
    // The samples that arrived after the last EndFlush.
    std::vector<SeenSample> SamplesAfterFlush();
    std::vector<SeenSegment> Segments();
    int EndOfStreamCount();
    int FlushCount();
    bool WaitForEndOfStream(int milliseconds);
    bool WaitForSamples(size_t count, int milliseconds);
    bool WaitForSamplesAfterFlush(size_t count, int milliseconds);
    bool WaitForEndOfStreamAfterFlush(int milliseconds);
    // Forgets what was seen (not the held samples).
    void ClearSeen();
    void ReleaseHeld();

private:
    friend class TestSinkPin;
    TestSink();
    void Record(IMediaSample* sample, const AM_SAMPLE2_PROPERTIES& props);
    template <class F> void Change(F change);

    framework::CriticalSection lock_;
    TestSinkPin* pin_ = nullptr;
    std::mutex seenLock_; // guards what follows; never held while calling out
    std::condition_variable changed_;
    std::vector<SeenSample> samples_;
    std::vector<SeenSegment> segments_;
    std::vector<IMediaSample*> held_; // counted
    int endOfStream_ = 0;
    int flushes_ = 0;
    size_t flushedAt_ = 0; // samples_.size() at the last EndFlush
    int endedAtFlush_ = 0; // endOfStream_ then
};

} // namespace stockfilters::testing
