// NullRenderer: counts what it receives and drops it.
#include "run_null_renderer.h"

#include <framework/input_pin_base.h>

namespace cli {

// {7B3E91C4-2D5A-4F08-9C61-3A8E0D4B5F27}
DEFINE_GUID(CLSID_CliNullRenderer, 0x7B3E91C4, 0x2D5A, 0x4F08, 0x9C, 0x61, 0x3A, 0x8E, 0x0D, 0x4B, 0x5F, 0x27);

class NullRendererPin final : public framework::InputPinBase {
public:
    NullRendererPin(NullRenderer* filter, framework::CriticalSection* lock)
        : InputPinBase(filter, lock, u"In"), filter_(filter)
    {
    }

    HRESULT TestType(const AM_MEDIA_TYPE* mt) override { return mt ? S_OK : E_POINTER; }
    HRESULT ProposeType(int, framework::MediaTypeRecord*) override { return VFW_S_NO_MORE_ITEMS; }

    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override
    {
        HRESULT hr = CheckSample(sample);
        if (hr != S_OK) return hr;
        filter_->samples_.fetch_add(1, std::memory_order_relaxed);
        filter_->bytes_.fetch_add(SampleProperties().lActual, std::memory_order_relaxed);
        return S_OK;
    }

    // Told while paused too: the graph counts it and completes once running.
    HRESULT STDMETHODCALLTYPE EndOfStream() override
    {
        if (filter_->IsStopped() || IsFlushing()) return S_OK;
        return filter_->NotifyGraph(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(filter_->AsBaseFilter()));
    }

private:
    NullRenderer* const filter_;
};

framework::ComRef<IBaseFilter> NullRenderer::Make(NullRenderer** renderer)
{
    auto* made = new NullRenderer;
    made->pin_ = new NullRendererPin(made, &made->lock_);
    if (renderer) *renderer = made;
    return framework::ComRef<IBaseFilter>::Retain(made->AsBaseFilter());
}

NullRenderer::NullRenderer() : FilterBase(nullptr, &lock_, CLSID_CliNullRenderer) {}

NullRenderer::~NullRenderer() { delete pin_; }

framework::PinBase* NullRenderer::PinAt(int index) { return index == 0 ? pin_ : nullptr; }

} // namespace cli
