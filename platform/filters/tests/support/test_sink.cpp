/*
 * Records what a filter under test delivers and lets the test's thread wait for it. The pin's
 * streaming calls pass through Record or Change, which alter the shared record under seenLock_ and
 * then wake the waiters; the snapshot methods copy from it under the same lock. EndFlush stores
 * how many samples and ends of stream had come so far, and the AfterFlush methods measure from
 * those marks.
 */
#include "test_sink.h"

#include <chrono>

namespace stockfilters::testing {

// {4F1C2D0A-9B7E-4C33-8E51-0D6A2B9C7E10}
DEFINE_GUID(CLSID_TestSink, 0x4F1C2D0A, 0x9B7E, 0x4C33, 0x8E, 0x51, 0x0D, 0x6A, 0x2B, 0x9C, 0x7E, 0x10);

TestSinkPin::TestSinkPin(TestSink* sink, framework::CriticalSection* lock)
    : InputPinBase(sink, lock, u"In"), sink_(sink)
{
}

HRESULT TestSinkPin::TestType(const AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    // An empty predicate accepts every type; the test for it comes first because calling an empty
    // std::function throws.
    return !sink_->accept || sink_->accept(*mt) ? S_OK : S_FALSE;
}

HRESULT TestSinkPin::ProposeType(int, framework::MediaTypeRecord*)
{
    // The sink offers no types of its own, so the type of a connection has to come from the output
    // pin or the caller.
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT TestSinkPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CheckSample(sample);
    // Anything but S_OK goes back to the sender and the sample is not recorded, so Samples lists
    // only what the base class let through.
    if (hr != S_OK) return hr;
    sink_->Record(sample, SampleProperties());
    return S_OK;
}

HRESULT TestSinkPin::EndOfStream()
{
    sink_->Change([&] { ++sink_->endOfStream_; });
    return S_OK;
}

HRESULT TestSinkPin::BeginFlush()
{
    InputPinBase::BeginFlush();
    // Held samples are given back after the base class has begun the flush, so an upstream thread
    // waiting for a free buffer can move on.
    sink_->ReleaseHeld();
    return S_OK;
}

HRESULT TestSinkPin::EndFlush()
{
    InputPinBase::EndFlush();
    sink_->Change([&] {
        ++sink_->flushes_;
        // With 12 samples seen so far the mark is 12, and the first sample after the flush has
        // index 12.
        sink_->flushedAt_ = sink_->samples_.size();
        sink_->endedAtFlush_ = sink_->endOfStream_;
    });
    return S_OK;
}

HRESULT TestSinkPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    InputPinBase::NewSegment(start, stop, rate);
    sink_->Change([&] { sink_->segments_.push_back({start, stop, rate}); });
    return S_OK;
}

framework::ComRef<IBaseFilter> TestSink::Make(TestSink** sink)
{
    auto* made = new TestSink;
    made->pin_ = new TestSinkPin(made, &made->lock_);
    // The raw pointer carries no reference. It is valid only as long as the returned ComRef or
    // another reference keeps the sink alive.
    if (sink) *sink = made;
    return framework::ComRef<IBaseFilter>::Retain(made->AsBaseFilter());
}

TestSink::TestSink() : FilterBase(nullptr, &lock_, CLSID_TestSink) {}

TestSink::~TestSink()
{
    ReleaseHeld();
    delete pin_;
}

template <class F> void TestSink::Change(F change)
{
    {
        std::lock_guard guard(seenLock_);
        change();
    }
    // Notifying after the lock is released spares a woken waiter from blocking on it at once.
    changed_.notify_all();
}

void TestSink::Record(IMediaSample* sample, const AM_SAMPLE2_PROPERTIES& props)
{
    SeenSample seen;
    seen.props = props;
    // The pointer refers to a type that belongs to the sample and may be gone when the test reads
    // this copy.
    seen.props.pMediaType = nullptr;
    if (keepData) seen.data.assign(props.pbBuffer, props.pbBuffer + props.lActual);
    // Read once, because a test may switch the flag from another thread. The AddRef and the entry
    // in held_ must go together, or a reference would be lost or released twice.
    bool hold = holdSamples;
    if (hold) sample->AddRef();
    Change([&] {
        samples_.push_back(std::move(seen));
        if (hold) held_.push_back(sample);
    });
}

void TestSink::ReleaseHeld()
{
    std::vector<IMediaSample*> held;
    {
        std::lock_guard guard(seenLock_);
        // The list is emptied under the lock but released outside it, since a Release may run the
        // allocator's code and wake other threads.
        held.swap(held_);
    }
    for (IMediaSample* sample : held)
        sample->Release();
}

std::vector<SeenSample> TestSink::Samples()
{
    std::lock_guard guard(seenLock_);
    return samples_;
}

std::vector<SeenSegment> TestSink::Segments()
{
    std::lock_guard guard(seenLock_);
    return segments_;
}

std::vector<SeenSample> TestSink::SamplesAfterFlush()
{
    std::lock_guard guard(seenLock_);
    // Before the first flush the mark is 0, so this returns every sample.
    return std::vector<SeenSample>(samples_.begin() + std::ptrdiff_t(flushedAt_), samples_.end());
}

int TestSink::EndOfStreamCount()
{
    std::lock_guard guard(seenLock_);
    return endOfStream_;
}

int TestSink::FlushCount()
{
    std::lock_guard guard(seenLock_);
    return flushes_;
}

bool TestSink::WaitForEndOfStream(int milliseconds)
{
    std::unique_lock guard(seenLock_);
    // The condition is tested before waiting, so an event that has already happened returns true
    // at once. A timeout returns the condition's last value.
    return changed_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                             [&] { return endOfStream_ > 0; });
}

bool TestSink::WaitForSamples(size_t count, int milliseconds)
{
    std::unique_lock guard(seenLock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                             [&] { return samples_.size() >= count; });
}

bool TestSink::WaitForSamplesAfterFlush(size_t count, int milliseconds)
{
    std::unique_lock guard(seenLock_);
    // With the mark at 12 and 15 samples seen, 3 count. The test of flushes_ keeps samples from
    // counting before any flush, when the mark is still 0.
    return changed_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                             [&] { return flushes_ > 0 && samples_.size() - flushedAt_ >= count; });
}

bool TestSink::WaitForEndOfStreamAfterFlush(int milliseconds)
{
    std::unique_lock guard(seenLock_);
    // An end of stream from before the flush is part of endedAtFlush_, so only a later one
    // satisfies the wait.
    return changed_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                             [&] { return flushes_ > 0 && endOfStream_ > endedAtFlush_; });
}

void TestSink::ClearSeen()
{
    // Marks and lists are reset under one lock. A mark left larger than the emptied list would
    // make the unsigned subtraction in WaitForSamplesAfterFlush wrap round.
    std::lock_guard guard(seenLock_);
    samples_.clear();
    segments_.clear();
    endOfStream_ = 0;
    flushes_ = 0;
    flushedAt_ = 0;
    endedAtFlush_ = 0;
}

} // namespace stockfilters::testing
