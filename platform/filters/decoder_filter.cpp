/*
 * Runs a codec between an input and an output pin and keeps its lifetime in step with the filter's
 * state. Pause opens the codec, each received sample is decoded under the receive lock with its
 * frames handed to the derived class's DeliverFrame, and Stop closes the codec again. These paths
 * share the discontinuity flag: starts, flushes and flagged input samples set it, and the next
 * delivered sample takes and clears it. MakePins has to succeed before connecting or streaming,
 * since the pin pointers are followed unchecked.
 */
#include "decoder_filter.h"

#include "codec_table.h"
#include "decoder_pins.h"

#include <algorithm>

namespace stockfilters {

using framework::LockGuard;

DecoderFilter::DecoderFilter(IUnknown* outer, REFCLSID clsid, AVMediaType kind)
    : FilterBase(outer, &filterLock_, clsid), kind_(kind)
{
}

DecoderFilter::~DecoderFilter()
{
    delete input_;
    delete output_;
}

HRESULT DecoderFilter::MakePins()
{
    // The output pin keeps a pointer to the input pin, so the input is made first. After a partial
    // failure the destructor frees whichever pin exists.
    input_ = new (std::nothrow) DecoderInputPin(this, &filterLock_);
    if (input_) output_ = new (std::nothrow) DecoderOutputPin(this, &filterLock_, input_);
    return input_ && output_ && input_->Name() && output_->Name() ? S_OK : E_OUTOFMEMORY;
}

framework::PinBase* DecoderFilter::PinAt(int index)
{
    if (index == 0) return input_;
    if (index == 1) return output_;
    return nullptr;
}

const AM_MEDIA_TYPE& DecoderFilter::InputType() const
{
    return input_->MediaType();
}

const AM_MEDIA_TYPE& DecoderFilter::OutputType() const
{
    return output_->MediaType();
}

HRESULT DecoderFilter::Pause()
{
    LockGuard guard(&filterLock_);
    // Worked out before PauseBase changes the state. Pausing from running leaves the open codec
    // and the frames it holds alone, and an unconnected input has no type to open a decoder for.
    bool starting = IsStopped() && input_->IsConnected();
    if (starting) {
        HRESULT hr = OpenDecoder();
        if (FAILED(hr)) return hr;
    }
    HRESULT hr = PauseBase();
    if (FAILED(hr) && starting) CloseDecoder();
    return hr;
}

HRESULT DecoderFilter::Stop()
{
    LockGuard guard(&filterLock_);
    HRESULT hr = FilterBase::Stop(); // decommits both allocators: a Receive waiting for a buffer returns
    // Has to follow the decommit: CloseDecoder waits for the receive lock, which a Receive waiting
    // for an output buffer still holds.
    CloseDecoder();
    return hr;
}

HRESULT DecoderFilter::OpenDecoder()
{
    LockGuard guard(&receiveLock_);
    HRESULT hr = codec_.Open(InputType());
    if (SUCCEEDED(hr)) hr = StreamingStarts();
    if (FAILED(hr)) codec_.Close();
    discontinuity_ = true;
    return hr;
}

void DecoderFilter::CloseDecoder()
{
    LockGuard guard(&receiveLock_);
    if (!codec_.IsOpen()) return;
    StreamingStops();
    codec_.Close();
}

HRESULT DecoderFilter::CheckInputType(const AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    if (mt->majortype != MajorTypeOf(kind_)) return VFW_E_TYPE_NOT_ACCEPTED;
    return CodecSession::Probe(*mt);
}

HRESULT DecoderFilter::ReceiveSample()
{
    LockGuard guard(&receiveLock_);
    if (!codec_.IsOpen()) return VFW_E_WRONG_STATE; // stopped after the input checks passed
    const AM_SAMPLE2_PROPERTIES& props = input_->SampleProperties();
    // Kept until a sample is delivered, since this packet may yield no frame.
    if (props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) discontinuity_ = true;
    bool hasTime = (props.dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
    bool key = (props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0;
    return codec_.Decode(props.pbBuffer, props.lActual, hasTime, props.tStart, key,
                         [this](AVFrame& frame) { return DeliverFrame(frame); });
}

HRESULT DecoderFilter::EndOfStreamArrived()
{
    {
        LockGuard guard(&receiveLock_);
        HRESULT hr = input_->StreamingCheck();
        if (hr != S_OK) return hr; // stopped or flushing: the end belongs to the old segment
        codec_.Drain([this](AVFrame& frame) { return DeliverFrame(frame); });
        StreamEnding();
    }
    return output_->SendEndOfStream();
}

HRESULT DecoderFilter::EndFlushArrived()
{
    {
        LockGuard guard(&receiveLock_); // no sample is on its way past this point
        codec_.Flush();
        Flushed();
        discontinuity_ = true;
    }
    // The flushing state ends once the codec is empty, so that a sample let in afterwards meets no
    // old data.
    input_->EndFlushing();
    output_->SendEndFlush();
    return S_OK;
}

HRESULT DecoderFilter::SizeOutputBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request) return E_POINTER;
    ALLOCATOR_PROPERTIES wanted = OutputBuffers(OutputType());
    // The larger of both wishes wins: a request for 4 buffers of 1000 bytes against a wanted 1 of
    // 5000 becomes 4 of 5000.
    request->cBuffers = std::max(request->cBuffers, wanted.cBuffers);
    request->cbBuffer = std::max(request->cbBuffer, wanted.cbBuffer);
    request->cbAlign = std::max<LONG>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // The allocator may settle on other values than those asked for. Fewer buffers than wanted
    // will do, down to one, but each must hold the full wanted size.
    return actual.cbBuffer >= wanted.cbBuffer && actual.cBuffers >= 1 ? S_OK : VFW_E_SIZENOTSET;
}

HRESULT DecoderFilter::GetDeliveryBuffer(IMediaSample** sample)
{
    const HRESULT hr = output_->GetOutputBuffer(sample, nullptr, nullptr, 0);
    // The failed Receive stops the stream upstream; the graph must hear why (decommitted is Stop at work).
    if (FAILED(hr) && hr != VFW_E_NOT_COMMITTED) NotifyGraph(EC_ERRORABORT, hr, 0);
    return hr;
}

HRESULT DecoderFilter::Deliver(IMediaSample* sample)
{
    sample->SetDiscontinuity(discontinuity_);
    discontinuity_ = false;
    return output_->Send(sample);
}

} // namespace stockfilters
