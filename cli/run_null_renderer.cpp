// NullRenderer: counts what it receives and drops it, at the clock's pace.
#include "run_null_renderer.h"

#include <framework/input_pin_base.h>

#include <algorithm>
#include <chrono>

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
        const AM_SAMPLE2_PROPERTIES& props = SampleProperties();
        if (props.dwSampleFlags & AM_SAMPLE_TIMEVALID) filter_->WaitForTime(props.tStart);
        filter_->samples_.fetch_add(1, std::memory_order_relaxed);
        filter_->bytes_.fetch_add(SampleProperties().lActual, std::memory_order_relaxed);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE BeginFlush() override
    {
        HRESULT hr = InputPinBase::BeginFlush();
        filter_->WakeWaiter();
        return hr;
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

framework::ComRef<IBaseFilter> NullRenderer::Make(NullRenderer** renderer, bool paced)
{
    auto* made = new NullRenderer(paced);
    made->pin_ = new NullRendererPin(made, &made->lock_);
    if (renderer) *renderer = made;
    return framework::ComRef<IBaseFilter>::Retain(made->AsBaseFilter());
}

NullRenderer::NullRenderer(bool paced) : FilterBase(nullptr, &lock_, CLSID_CliNullRenderer), paced_(paced) {}

NullRenderer::~NullRenderer() { delete pin_; }

framework::PinBase* NullRenderer::PinAt(int index) { return index == 0 ? pin_ : nullptr; }

HRESULT NullRenderer::Run(REFERENCE_TIME start)
{
    HRESULT hr = FilterBase::Run(start);
    WakeWaiter();
    return hr;
}

// A held sample is let go before the filter lock is taken, so the streaming
// thread is never inside Receive while the pin deactivates.
HRESULT NullRenderer::Stop()
{
    {
        std::lock_guard guard(pacing_);
        stopping_ = true;
    }
    wake_.notify_all();
    HRESULT hr = FilterBase::Stop();
    std::lock_guard guard(pacing_);
    stopping_ = false;
    return hr;
}

void NullRenderer::WakeWaiter()
{
    { std::lock_guard guard(pacing_); }  // a waiter between its check and its sleep sees the change
    wake_.notify_all();
}

void NullRenderer::WaitForTime(REFERENCE_TIME start)
{
    if (!paced_) return;
    std::unique_lock guard(pacing_);
    for (;;) {
        if (stopping_ || IsStopped() || pin_->IsFlushing()) return;
        std::chrono::milliseconds wait(1000);  // paused: until Run, Stop or a flush wakes it
        REFERENCE_TIME now = 0;
        if (CurrentState() == State_Running && SUCCEEDED(GetStreamTime(now))) {
            if (now >= start) return;
            wait = std::min(wait, std::chrono::milliseconds((start - now + 9999) / 10000));
        }
        wake_.wait_for(guard, wait);
    }
}

} // namespace cli
