// DecoderFilter: the base of the stock decoders ("Video Decoder", "Audio
// Decoder"): a transform filter with one input pin of compressed samples and
// one output pin of uncompressed ones, each in its own allocator, decoding
// with libavcodec (CodecSession). The derived decoder chooses the output
// types and turns each decoded frame into output samples.
//
// Connection: the input accepts a type exactly when CodecSession::Probe opens
// a decoder for it (a stream that cannot be decoded is refused here, not at
// run time); the output offers and accepts the derived decoder's types for
// the connected input and sizes its allocator for one frame.
//
// Sample path (the upstream streaming thread, the receive lock held): the
// input pin's checks, the packet into the decoder, every frame out of it
// through DeliverFrame into a buffer of the output allocator, which may wait
// for the renderer. End of stream drains the decoder, then passes the end on.
// BeginFlush passes on at once (releasing a renderer that holds a buffer we
// wait for); EndFlush, once no sample is on its way, forgets what the decoder
// holds and passes on; NewSegment passes on. The first output sample after a
// start or a flush is a discontinuity.
//
// Locks, in this order (never the other way round):
//   1. the filter lock: state changes, connections, allocator notification;
//   2. the receive lock: the decoder and every hook marked so below.
// Stop deactivates both pins under the filter lock (decommitting the
// allocators ends a wait for a buffer on either side), then takes the receive
// lock to close the decoder, so no sample is inside the decoder when it goes.
// Pause opens the decoder under both. Flushes take no lock while they call
// downstream.
#pragma once

#include "codec_session.h"

#include <framework/filter_base.h>
#include <framework/media_type_record.h>

namespace stockfilters {

class DecoderInputPin;
class DecoderOutputPin;

class DecoderFilter : public framework::FilterBase {
public:
    // Deletes the pins; the decoder goes with the CodecSession. Runs on the
    // thread of the final Release, once the graph has stopped the filter.
    ~DecoderFilter() override;

    int PinCount() override { return 2; }
    framework::PinBase* PinAt(int index) override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

protected:
    DecoderFilter(IUnknown* outer, REFCLSID clsid, AVMediaType kind);
    // Makes the two pins; E_OUTOFMEMORY. Called once by the creator.
    HRESULT MakePins();

    // Hooks of the derived decoder, in slot order.
    // The index-th output type for the connected input type: S_OK or
    // VFW_S_NO_MORE_ITEMS.
    virtual HRESULT ProposeOutputType(int index, const AM_MEDIA_TYPE& input,
                                      framework::MediaTypeRecord* mt) = 0;
    virtual HRESULT CheckOutputType(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output) = 0;
    // Count and size of the output buffers for the output type.
    virtual ALLOCATOR_PROPERTIES OutputBuffers(const AM_MEDIA_TYPE& output) = 0;
    // The decoder has opened for a new run / the run ends / a flush has
    // emptied the decoder. Receive lock held.
    virtual HRESULT StreamingStarts() { return S_OK; }
    virtual void StreamingStops() {}
    virtual void Flushed() {}
    // The decoder has been drained at the end of the stream: deliver what the
    // conversion still holds. Receive lock held.
    virtual HRESULT StreamEnding() { return S_OK; }
    // One decoded frame, with its time stamp (REFERENCE_TIME, relative to
    // the segment) in best_effort_timestamp. Receive lock held.
    virtual HRESULT DeliverFrame(AVFrame& frame) = 0;

    // For DeliverFrame: a buffer of the output allocator (waits for one), and
    // its delivery downstream.
    HRESULT GetDeliveryBuffer(IMediaSample** sample);
    HRESULT Deliver(IMediaSample* sample);
    const AM_MEDIA_TYPE& InputType() const;
    const AM_MEDIA_TYPE& OutputType() const;
    const CodecSession& Codec() const { return codec_; }

private:
    friend class DecoderInputPin;
    friend class DecoderOutputPin;

    // From the input pin.
    HRESULT CheckInputType(const AM_MEDIA_TYPE* mt);
    HRESULT ReceiveSample();
    HRESULT EndOfStreamArrived();
    HRESULT EndFlushArrived();
    // From the output pin.
    HRESULT SizeOutputBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request);

    HRESULT OpenDecoder();
    void CloseDecoder();

    const AVMediaType kind_;
    framework::CriticalSection filterLock_;  // lock 1, shared with both pins
    framework::CriticalSection receiveLock_; // lock 2
    DecoderInputPin* input_ = nullptr;       // owned; made once by MakePins
    DecoderOutputPin* output_ = nullptr;     // owned
    // Under the receive lock.
    CodecSession codec_;
    bool discontinuity_ = true;
};

} // namespace stockfilters
