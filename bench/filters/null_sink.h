// BenchNullSink ("Bench Null Sink"): see bench_filters.h.
#pragma once

#include <atomic>

#include <framework/class_template.h>
#include <framework/filter_base.h>
#include <framework/input_pin_base.h>

#include "bench_filters.h"

namespace benchfilters {

class BenchNullSink;

class NullSinkPin final : public framework::InputPinBase {
public:
    NullSinkPin(BenchNullSink* filter, framework::CriticalSection* lock);

    HRESULT TestType(const AM_MEDIA_TYPE* mt) override { return mt ? S_OK : E_POINTER; }
    HRESULT ProposeType(int index, framework::MediaTypeRecord* mt) override { return VFW_S_NO_MORE_ITEMS; }
    // Leaving Stopped starts the count afresh.
    HRESULT Activate() override;

    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;

private:
    BenchNullSink* const filter_;
    // The streaming thread's; read at end of stream on the same thread.
    LONG_PTR samples_ = 0;
    LONG_PTR bytes_ = 0;
};

class BenchNullSink final : public framework::FilterBase, public IAMFilterMiscFlags {
public:
    static const framework::FilterSetup kSetup;
    static framework::ComObjectBase* Create(IUnknown* outer, HRESULT* hr);

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;
    int PinCount() override { return 1; }
    framework::PinBase* PinAt(int index) override { return index == 0 ? input_ : nullptr; }
    const framework::FilterSetup* SetupData() override { return &kSetup; }

    FRAMEWORK_DELEGATE_UNKNOWN

    // A renderer, so the graph waits for its end of stream.
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

private:
    explicit BenchNullSink(IUnknown* outer);
    ~BenchNullSink() override;

    framework::CriticalSection lock_;
    NullSinkPin* input_ = nullptr;
};

}  // namespace benchfilters
