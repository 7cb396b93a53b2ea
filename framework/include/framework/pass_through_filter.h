// PassThroughFilter: a filter with one input and one output pin that hands
// every sample on, in the same buffer whenever upstream and downstream share
// one allocator, after letting the derived filter look at it (ProcessSample).
//
// Around that it keeps both connections on one media type (connecting one
// side reconnects the other through the graph), forwards end of stream,
// flushes and segments downstream, passes quality messages upstream, and lets
// the graph seek through the output pin (the platform's seeking pass-through).
// A derived filter supplies TestInputType and ProcessSample and may replace
// any other hook; the hooks below are listed in slot order.
//
// Locks, in this order (never the other way round):
//   1. the filter lock: state changes, connections of both pins, allocator
//      notification, flushes, output type offers;
//   2. the receive lock: the whole sample path (Receive, EndOfStream).
// Stop deactivates the input (decommitting the allocator, which releases an
// upstream thread waiting for a buffer), then takes the receive lock before it
// deactivates the output and calls StreamingStops, so no sample is inside
// ProcessSample when streaming stops. Pause calls StreamingStarts under both.
// BeginFlush and EndFlush take the filter lock only, so a flush can run while a
// sample is on its way.
//
// Sample path (the receive lock held, after the input pin's checks):
//   control sample (stream id not media) -> output at once
//   allocators differ -> CopySample into an output buffer (one copy)
//   ProcessSample: S_OK deliver, S_FALSE drop (EC_QUALITY_CHANGE once per
//   pause, the next copy is marked a discontinuity), failure -> upstream.
#pragma once

#include <atomic>

#include <framework/filter_base.h>
#include <framework/media_type_record.h>

namespace framework {

class PassThroughInputPin;
class PassThroughOutputPin;

class PassThroughFilter : public FilterBase {
public:
    PassThroughFilter(IUnknown* outer, REFCLSID clsid);
    // Deletes the input pin, then the output pin.
    ~PassThroughFilter() override;

    int PinCount() override { return 2; }
    // Makes both pins on the first call; 0 is the input, 1 the output.
    PinBase* PinAt(int index) override;

    // "In" and "Out" (the pins' ids), exactly.
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** out) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    // Null until PinAt made them.
    PassThroughInputPin* InputPin() const { return input_.load(std::memory_order_acquire); }
    PassThroughOutputPin* OutputPin() const { return output_.load(std::memory_order_acquire); }

protected:
    // Hooks, in slot order.
    // Kept for filters that transform into a second buffer; the pass-through
    // path never calls it.
    virtual HRESULT TransformCopy(IMediaSample* source, IMediaSample* target);
    // The type test of both pins (connection and QueryAccept).
    virtual HRESULT TestInputType(const AM_MEDIA_TYPE* mt) = 0;
    // Not consulted by the pass-through path (both sides carry one type).
    virtual HRESULT TestTypePair(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out);
    // Sizes an output allocator like the input one (at least one 1-byte buffer).
    virtual HRESULT SizeOutputBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request);
    // The output pin's own types, asked only while the input is connected.
    virtual HRESULT ProposeOutputType(int index, MediaTypeRecord* mt);
    // Stopped -> Paused with both pins connected / Stop with both connected;
    // called with both locks held.
    virtual HRESULT StreamingStarts();
    virtual HRESULT StreamingStops();
    // A quality message from downstream: S_FALSE passes it upstream.
    virtual HRESULT QualityNotice(Quality q);
    // A pin has stored its connection type; the result is not used.
    virtual HRESULT TypeAdopted(PIN_DIRECTION direction, const AM_MEDIA_TYPE* mt);
    virtual HRESULT PeerProposed(PIN_DIRECTION direction, IPin* pin);
    virtual HRESULT PeerReleased(PIN_DIRECTION direction);
    // Keeps both sides on one type; VFW_E_NOT_IN_GRAPH outside a graph.
    virtual HRESULT ConnectionFinished(PIN_DIRECTION direction, IPin* pin);
    virtual HRESULT ReceiveSample(IMediaSample* sample);
    virtual HRESULT EndOfStreamArrived();
    virtual HRESULT BeginFlushArrived();
    virtual HRESULT EndFlushArrived();
    virtual HRESULT NewSegmentArrived(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    // S_OK delivers the sample, S_FALSE drops it, a failure goes upstream.
    virtual HRESULT ProcessSample(IMediaSample* sample) = 0;

    // Reconnects pin through the graph with mt (IFilterGraph2::ReconnectEx,
    // else IFilterGraph::Reconnect without the type).
    HRESULT ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* mt);
    // *copy = a new output buffer holding source's data, times and flags.
    // E_UNEXPECTED when no buffer could be had; VFW_E_BUFFER_OVERFLOW (and
    // nothing) when the data does not fit the buffer.
    HRESULT CopySample(IMediaSample* source, IMediaSample** copy);
    CriticalSection* ReceiveLock() { return &receiveLock_; }

private:
    friend class PassThroughInputPin;
    friend class PassThroughOutputPin;

    bool BothConnected() const;
    void CreatePins();

    // Under the filter lock.
    bool endOfStreamSent_ = false;   // Pause found no input and ended the stream downstream
    // Written on the sample path and cleared by Pause.
    std::atomic<bool> sampleSkipped_{false};
    std::atomic<bool> qualityReported_{false};
    CriticalSection filterLock_;    // lock 1, shared with both pins
    CriticalSection receiveLock_;   // lock 2
    // Made once under the filter lock; read without it afterwards.
    std::atomic<PassThroughInputPin*> input_{nullptr};
    std::atomic<PassThroughOutputPin*> output_{nullptr};
};

}  // namespace framework
