// The two pins of PassThroughFilter. They forward most decisions to their
// filter's hooks and to the pin on the other side: the input pin answers the
// types, allocator and requirements of the downstream pin; the output pin
// offers the upstream pin's types, shares the input's allocator and carries
// the seeking pass-through object. Their ids are "In" and "Out".
#pragma once

#include <framework/input_pin_base.h>
#include <framework/output_pin_base.h>

namespace framework {

class PassThroughFilter;

class PassThroughInputPin final : public InputPinBase {
public:
    explicit PassThroughInputPin(PassThroughFilter* filter);

    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT AdoptType(const AM_MEDIA_TYPE* mt) override;
    HRESULT TestPeer(IPin* peer) override;
    HRESULT ReleasePeer() override;
    HRESULT FinishConnection(IPin* peer) override;
    HRESULT ProposeType(int index, MediaTypeRecord* mt) override;
    // Needs a connected output; the flushing flag is not consulted.
    HRESULT StreamingCheck() override;

    // IPin
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** out) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // IMemInputPin
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** out) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;

private:
    HRESULT MatchOutputAllocator(IMemAllocator* allocator);

    PassThroughFilter* const filter_;
};

class PassThroughOutputPin final : public OutputPinBase {
public:
    explicit PassThroughOutputPin(PassThroughFilter* filter);
    // Releases the seeking object.
    ~PassThroughOutputPin() override;

    // IMediaSeeking and IMediaPosition come from the seeking object, made on
    // the first request (a failed creation is tried again next time).
    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;

    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT AdoptType(const AM_MEDIA_TYPE* mt) override;
    HRESULT TestPeer(IPin* peer) override;
    HRESULT ReleasePeer() override;
    HRESULT FinishConnection(IPin* peer) override;
    HRESULT ProposeType(int index, MediaTypeRecord* mt) override;
    HRESULT ChooseAllocator(IMemInputPin* peer, IMemAllocator** out) override;
    HRESULT SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // Takes the upstream allocator to share it downstream (filter lock held).
    void ShareAllocator(IMemAllocator* allocator) { SetAllocator(allocator); }

    // IPin
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** out) override;
    // IQualityControl
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality q) override;

private:
    HRESULT CreateSeekingPassThrough(IUnknown** seeking);

    PassThroughFilter* const filter_;
    // The aggregated seeking object's inner IUnknown, counted; set once.
    std::atomic<IUnknown*> seeking_{nullptr};
};

}  // namespace framework
