// The two pins of DecoderFilter: they hold no logic of their own beyond the
// framework's bases and hand every decision to their filter. The input pin
// is "Input" (compressed samples in); the output pin is "Output" and carries
// the platform's seeking pass-through, which forwards IMediaSeeking and
// IMediaPosition upstream through the input pin to the splitter.
#pragma once

#include "lazy_seeking.h"
#include <atomic>
#include <framework/input_pin_base.h>
#include <framework/output_pin_base.h>

namespace stockfilters {

class DecoderFilter;

class DecoderInputPin final : public framework::InputPinBase {
public:
    DecoderInputPin(DecoderFilter* filter, framework::CriticalSection* lock);

    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT ProposeType(int index, framework::MediaTypeRecord* mt) override;

    // IPin
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // IMemInputPin
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;

    // The flushing flag, for the filter's EndFlush.
    void EndFlushing() { framework::InputPinBase::EndFlush(); }

private:
    DecoderFilter* const filter_;
};

class DecoderOutputPin final : public framework::OutputPinBase {
public:
    DecoderOutputPin(DecoderFilter* filter, framework::CriticalSection* lock, DecoderInputPin* input);
    // Releases the seeking object.
    ~DecoderOutputPin() override;

    // IMediaSeeking and IMediaPosition come from the seeking pass-through,
    // made on the first request.
    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;

    // Both need a connected input: the output types follow from its type.
    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT ProposeType(int index, framework::MediaTypeRecord* mt) override;
    HRESULT SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // IQualityControl: a late renderer's message goes on upstream.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality q) override;

private:
    DecoderFilter* const filter_;
    DecoderInputPin* const input_;
    LazySeeking seeking_;
};

} // namespace stockfilters
