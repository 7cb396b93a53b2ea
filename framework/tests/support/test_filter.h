// TestFilter: a filter built on FilterBase whose pins a test adds and
// scripts: which types each pin offers and accepts, how an output pin sizes
// its buffers, what an input pin does with a sample. Every hook records what
// it saw, so tests can check the order of the negotiation.
//
//   auto source = TestFilter::Make();          // ComRef + the object
//   TestOutputPin* out = source->AddOutput(u"Out");
//   out->offered = {MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1)};
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <framework/com_ref.h>
#include <framework/filter_base.h>
#include <framework/input_pin_base.h>
#include <framework/output_pin_base.h>
#include <platform/connection_stats.h>

namespace framework::testing {

class TestFilter;

// What a pin offers and accepts.
struct TypeScript {
    std::vector<AM_MEDIA_TYPE> offered;                     // no format blocks
    std::function<HRESULT(const AM_MEDIA_TYPE&)> accept;    // default: S_OK
    std::vector<GUID> tested;                               // subtypes given to TestType, in order
    int enumerations = 0;                                   // EnumMediaTypes calls
    HRESULT Test(const AM_MEDIA_TYPE* mt);
    HRESULT Propose(int index, MediaTypeRecord* mt) const;
};

// Failures a pin answers to the state machine instead of its base behaviour.
struct StateScript {
    HRESULT activate = S_OK, startRunning = S_OK, deactivate = S_OK;
};

class TestInputPin final : public InputPinBase {
public:
    TestInputPin(TestFilter* filter, const WCHAR* name);

    TypeScript types;
    // Runs after the input checks passed; default S_OK.
    std::function<HRESULT(IMediaSample*)> onSample;
    // Pins that insist on their own allocator refuse every other one.
    bool insistOnOwnAllocator = false;
    // GetAllocator fails (a pin that has no allocator to give).
    bool refuseGetAllocator = false;
    // Off: only the count is kept (for long benchmark runs).
    bool keepRecords = true;
    // Handed out by GetAllocator instead of the pin's own platform allocator.
    ComRef<IMemAllocator> offer;
    // Answer of ReceiveCanBlock instead of the base walk.
    std::optional<HRESULT> canBlock;

    // What arrived, guarded by a lock since streaming threads write it.
    struct Seen {
        int samples = 0;
        int endOfStream = 0;
        std::vector<BYTE*> buffers;
        std::vector<AM_SAMPLE2_PROPERTIES> properties;
    };
    Seen seen();

    StateScript state;

    HRESULT TestType(const AM_MEDIA_TYPE* mt) override { return types.Test(mt); }
    HRESULT ProposeType(int index, MediaTypeRecord* mt) override { return types.Propose(index, mt); }
    HRESULT Activate() override;
    HRESULT Deactivate() override;
    HRESULT StartRunning(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** out) override
    {
        if (refuseGetAllocator) return E_FAIL;
        if (!offer || !out) return InputPinBase::GetAllocator(out);
        *out = offer.get();
        offer->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override
    {
        return canBlock ? *canBlock : InputPinBase::ReceiveCanBlock();
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** out) override
    {
        ++types.enumerations;
        return InputPinBase::EnumMediaTypes(out);
    }

private:
    std::mutex seenLock_;
    Seen seen_;
};

class TestOutputPin final : public OutputPinBase {
public:
    TestOutputPin(TestFilter* filter, const WCHAR* name);

    TypeScript types;
    // What SizeBuffers asks for; null sizeFails lets every allocator be sized.
    ALLOCATOR_PROPERTIES wanted{2, 1024, 1, 0};
    std::function<bool(IMemAllocator*)> sizeFails;
    std::vector<IMemAllocator*> sized;   // allocators SizeBuffers was given
    // What the downstream pin's GetAllocator answered at each connection:
    // (result, whether an allocator came with it).
    std::vector<std::pair<HRESULT, bool>> allocatorAnswers;
    // Hands the allocator on read-only (the downstream pin must not write).
    bool readOnly = false;
    std::vector<Quality> qualities;
    StateScript state;
    // Answered for IID_IMediaSeeking when set (not counted on the pin).
    IMediaSeeking* seeking = nullptr;

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IMediaSeeking && seeking) return ReturnInterface(seeking, ppv);
        return OutputPinBase::InnerQueryInterface(riid, ppv);
    }

    HRESULT TestType(const AM_MEDIA_TYPE* mt) override { return types.Test(mt); }
    HRESULT ProposeType(int index, MediaTypeRecord* mt) override { return types.Propose(index, mt); }
    HRESULT Activate() override;
    HRESULT Deactivate() override;
    HRESULT StartRunning(REFERENCE_TIME start) override;
    HRESULT SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT ChooseAllocator(IMemInputPin* peer, IMemAllocator** out) override;
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality q) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** out) override
    {
        ++types.enumerations;
        return OutputPinBase::EnumMediaTypes(out);
    }

    // Fills a buffer with `length` bytes of `fill` and sends it.
    HRESULT Deliver(LONG length, BYTE fill = 0x5A, IMediaSample** keep = nullptr);
};

class TestFilter final : public FilterBase {
public:
    struct Made {
        ComRef<IBaseFilter> ref;
        TestFilter* filter;
        TestFilter* operator->() const { return filter; }
    };
    static Made Make();

    TestInputPin* AddInput(const WCHAR* name);
    TestOutputPin* AddOutput(const WCHAR* name);
    // Pretends the pin list changed.
    void BumpPinListVersion() { ++version_; }
    // The pin calls of the state machine, e.g. "Activate Out", in order.
    std::vector<std::u16string> calls;
    void Record(const char16_t* what, const WCHAR* pin) { calls.push_back(std::u16string(what) + u" " + pin); }

    int PinCount() override { return static_cast<int>(pins_.size()); }
    PinBase* PinAt(int index) override;
    LONG PinListVersion() override { return version_; }
    CriticalSection* lock() { return &lock_; }

private:
    TestFilter();
    ~TestFilter() override;

    CriticalSection lock_;
    std::vector<PinBase*> pins_;   // set up before the filter is used
    LONG version_ = 1;
};

// The counters of the connection that ends at input, as a client reads them:
// the allocator its IMemInputPin::GetAllocator reports.
HRESULT ConnectionStats(IPin* input, PLATFORM_ALLOCATOR_STATS* stats);

}  // namespace framework::testing
