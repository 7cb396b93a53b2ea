// InputPinBase: an input pin with the sample transport of DirectShow
// (IMemInputPin): it takes the allocator its upstream pin chose, applies the
// checks every sample must pass before it is processed, and records the
// sample's properties for the derived pin.
//
// A concrete input pin supplies TestType, ProposeType, IPin::EndOfStream and
// IMemInputPin::Receive; its Receive starts with CheckSample and goes on only
// when that answers S_OK:
//
//   HRESULT Receive(IMediaSample* sample) override {
//       HRESULT hr = CheckSample(sample);
//       if (hr != S_OK) return hr;
//       ... SampleProperties() describes the sample ...
//   }
//
// Threads: GetAllocator, NotifyAllocator, BeginFlush and EndFlush take the
// filter lock; Receive, ReceiveMultiple and ReceiveCanBlock take none (the
// concrete filter adds its own). The flags are atomics that the streaming
// thread reads; the sample properties belong to the thread calling Receive.
#pragma once

#include <framework/pin_base.h>

namespace framework {

class InputPinBase : public PinBase, public IMemInputPin {
public:
    InputPinBase(FilterBase* filter, CriticalSection* lock, const WCHAR* name);
    // Releases the allocator.
    ~InputPinBase() override;

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;
    // Whether a sample may be received now: VFW_E_WRONG_STATE when Stopped,
    // S_FALSE while flushing, VFW_E_RUNTIME_ERROR after a refused type change.
    virtual HRESULT StreamingCheck();

    HRESULT Activate() override;
    // Clears the runtime error and flushing flags and decommits the allocator.
    HRESULT Deactivate() override;

    // The checks that start every concrete Receive; records the properties.
    HRESULT CheckSample(IMediaSample* sample);
    // Passes a quality message towards the upstream filter: the quality sink
    // when one is set, else the upstream pin's IQualityControl.
    HRESULT PassQualityUpstream(const Quality& q);

    // Properties of the last sample that passed the property step of
    // CheckSample; streaming thread only.
    const AM_SAMPLE2_PROPERTIES& SampleProperties() const { return props_; }
    // Whether that sample offered IMediaSample2 (its properties came from it),
    // so that a pin need not ask again; streaming thread only.
    bool SampleHasProperties() const { return hasProperties_; }
    // Borrowed; null when none.
    IMemAllocator* Allocator() const { return allocator_.load(std::memory_order_acquire); }
    bool IsReadOnly() const { return readOnly_.load(std::memory_order_acquire); }
    bool IsFlushing() const { return flushing_.load(std::memory_order_acquire); }

    FRAMEWORK_DELEGATE_UNKNOWN

    // IPin
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    // IMemInputPin (Receive is the concrete pin's)
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** out) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

protected:
    void SetFlushing(bool on) { flushing_.store(on, std::memory_order_release); }
    void SetReadOnly(bool on) { readOnly_.store(on, std::memory_order_release); }
    // Takes a reference on allocator (may be null) and releases the old one;
    // called with the filter lock held.
    void SetAllocator(IMemAllocator* allocator);
    HRESULT RecordProperties(IMediaSample* sample);

private:
    void FreeSampleType();

    // Changed under the filter lock while connecting; read by streaming threads.
    std::atomic<IMemAllocator*> allocator_{nullptr};   // counted
    std::atomic<bool> readOnly_{false};
    std::atomic<bool> flushing_{false};
    // Streaming thread only.
    AM_SAMPLE2_PROPERTIES props_{};
    bool hasProperties_ = false;
    // The type a sample without IMediaSample2 handed over with GetMediaType;
    // props_.pMediaType points at it until the next sample or destruction.
    AM_MEDIA_TYPE* sampleType_ = nullptr;
};

}  // namespace framework
