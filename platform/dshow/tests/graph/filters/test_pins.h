// The pins of the graph tests' filters.
//
//   TestInputPin    accepts one major type (or what the behaviour says); its
//                   end of stream goes downstream, or becomes EC_COMPLETE in a
//                   filter without outputs
//   TestOutputPin   offers a fixed list of types and accepts exactly those;
//                   answers IMediaSeeking: through an aggregated platform
//                   seeking pass-through when its filter has an input, else
//                   with SourceSeeking (a fixed duration and a settable position)
//   PassInputPin,   the pass-through filter's pins: each side offers and tests
//   PassOutputPin   against the other side's peer and reconnects the other side
//                   through IFilterGraph2::ReconnectEx when their types differ
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include <framework/input_pin_base.h>
#include <framework/output_pin_base.h>

#include "graph_test_filters.h"

namespace graphtest {

class TestFilter;

using TypeList = std::vector<std::pair<GUID, GUID>>;

class TestInputPin : public framework::InputPinBase {
public:
    TestInputPin(TestFilter* filter, const WCHAR* name, REFGUID major);

    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT ProposeType(int, framework::MediaTypeRecord*) override { return VFW_S_NO_MORE_ITEMS; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override { return CheckSample(sample); }

protected:
    TestFilter* const owner_;
    const GUID major_;
};

// The seeking of a source's output: duration kSourceDuration, a current and
// a stop position that SetPositions changes. Its IUnknown is its pin's.
class SourceSeeking final : public IMediaSeeking {
public:
    explicit SourceSeeking(IUnknown* owner) : owner_(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return owner_->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* caps) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* caps) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) override;
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetRate(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

private:
    IUnknown* const owner_;
    std::mutex lock_; // guards the positions
    LONGLONG current_ = 0;
    LONGLONG stop_ = kSourceDuration;
};

class TestOutputPin : public framework::OutputPinBase {
public:
    // input: the filter's input pin that seeking passes through, or null for
    // a source.
    TestOutputPin(TestFilter* filter, const WCHAR* name, TypeList offered, framework::PinBase* input);
    // Releases the aggregated seeking object.
    ~TestOutputPin() override;

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;
    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT ProposeType(int index, framework::MediaTypeRecord* mt) override;
    HRESULT SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

protected:
    TestFilter* const owner_;

private:
    HRESULT Seeking(REFIID riid, void** ppv);

    const TypeList offered_;
    framework::PinBase* const input_;
    SourceSeeking sourceSeeking_;
    std::mutex seekingLock_;       // guards passThru_; innermost
    IUnknown* passThru_ = nullptr; // the aggregated seeking pass-through's inner IUnknown, counted
};

// The pass-through filter's pins are its pins 0 (input) and 1 (output); each
// finds the other through the filter.
class PassInputPin final : public TestInputPin {
public:
    explicit PassInputPin(TestFilter* filter);
    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT FinishConnection(IPin* peer) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** out) override;
};

class PassOutputPin final : public TestOutputPin {
public:
    PassOutputPin(TestFilter* filter, framework::PinBase* input);
    HRESULT TestPeer(IPin* peer) override;
    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT ProposeType(int, framework::MediaTypeRecord*) override { return VFW_S_NO_MORE_ITEMS; }
    HRESULT FinishConnection(IPin* peer) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** out) override;

private:
    framework::PinBase* const input_;
};

// A complete type of the tests (format FORMAT_GraphTest, no block).
AM_MEDIA_TYPE MakeTestType(REFGUID major, REFGUID sub);

} // namespace graphtest
