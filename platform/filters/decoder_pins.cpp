/*
 * Routes the calls that arrive at the two pins to the filter, or across to the other pin. Samples,
 * end of stream and the end of a flush run through the filter, while BeginFlush and NewSegment go
 * straight from the input pin to the output pin, and quality messages take the opposite way. Both
 * pins keep plain pointers to the filter that owns them.
 */
#include "decoder_pins.h"

#include "decoder_filter.h"

#include <framework/com_ref.h>
#include <platform/com.h>

namespace stockfilters {

using framework::ComRef;
using framework::MediaTypeRecord;

DecoderInputPin::DecoderInputPin(DecoderFilter* filter, framework::CriticalSection* lock)
    : InputPinBase(filter, lock, u"Input"), filter_(filter)
{
}

HRESULT DecoderInputPin::TestType(const AM_MEDIA_TYPE* mt)
{
    return filter_->CheckInputType(mt);
}

HRESULT DecoderInputPin::ProposeType(int, MediaTypeRecord*)
{
    // The input suggests no types; the upstream side has to bring one, which TestType then judges.
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT DecoderInputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CheckSample(sample);
    // S_FALSE goes back to the caller too, not just failures. ReceiveSample reads this pin's
    // SampleProperties instead of taking the sample, so the check has to run first.
    if (hr != S_OK) return hr;
    return filter_->ReceiveSample();
}

HRESULT DecoderInputPin::EndOfStream()
{
    return filter_->EndOfStreamArrived();
}

HRESULT DecoderInputPin::BeginFlush()
{
    // The receive lock is not taken here: a Receive may hold it while waiting for a buffer that
    // the flush downstream releases.
    HRESULT hr = InputPinBase::BeginFlush();
    if (FAILED(hr)) return hr;
    filter_->output_->SendBeginFlush();
    return S_OK;
}

HRESULT DecoderInputPin::EndFlush()
{
    // The base's EndFlush is not called here; the filter does that through EndFlushing after it
    // has emptied the codec.
    return filter_->EndFlushArrived();
}

HRESULT DecoderInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    InputPinBase::NewSegment(start, stop, rate);
    filter_->output_->SendNewSegment(start, stop, rate);
    return S_OK;
}

DecoderOutputPin::DecoderOutputPin(DecoderFilter* filter, framework::CriticalSection* lock,
                                   DecoderInputPin* input)
    : OutputPinBase(filter, lock, u"Output"), filter_(filter), input_(input)
{
}

DecoderOutputPin::~DecoderOutputPin()
{
    seeking_.Reset(); // before the pins it forwards through
}

HRESULT DecoderOutputPin::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (!LazySeeking::Serves(riid)) return OutputPinBase::InnerQueryInterface(riid, ppv);
    // Forwarded upstream through the input pin.
    return seeking_.QueryInterface(Owner(), FALSE, input_->AsPin(), riid, ppv);
}

HRESULT DecoderOutputPin::TestType(const AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    if (!input_->IsConnected()) return VFW_E_NOT_CONNECTED;
    return filter_->CheckOutputType(input_->MediaType(), *mt);
}

HRESULT DecoderOutputPin::ProposeType(int index, MediaTypeRecord* mt)
{
    // An unconnected input gives an empty list, not an error.
    if (!input_->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    return filter_->ProposeOutputType(index, input_->MediaType(), mt);
}

HRESULT DecoderOutputPin::SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return filter_->SizeOutputBuffers(allocator, request);
}

HRESULT DecoderOutputPin::Notify(IBaseFilter*, Quality q)
{
    return input_->PassQualityUpstream(q);
}

} // namespace stockfilters
