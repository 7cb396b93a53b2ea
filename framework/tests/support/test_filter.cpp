/*
 * Lets a test script a filter and its pins and see afterwards what the framework asked of them. A
 * test makes a filter, adds pins and fills in their public fields; the framework then calls the
 * overridden hooks, which answer from those fields or pass the call on to the base class. The
 * pins' state hooks also write into one call list on the filter, so the order across several pins
 * can be checked. Filter and pins share the filter's lock, and the filter owns its pins.
 */
#include "test_filter.h"

#include <cstring>

namespace framework::testing {

DEFINE_GUID(CLSID_TestFilter, 0xD0000001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);

HRESULT TypeScript::Test(const AM_MEDIA_TYPE* mt)
{
    // Recorded before the script is asked, so refused types show up in the list too.
    tested.push_back(mt->subtype);
    return accept ? accept(*mt) : S_OK;
}

HRESULT TypeScript::Propose(int index, MediaTypeRecord* mt) const
{
    // With two offered types, indexes 0 and 1 give a type and 2 ends the list. VFW_S_NO_MORE_ITEMS
    // is a success code, so SUCCEEDED alone does not tell the end from a type.
    if (index < 0 || index >= static_cast<int>(offered.size())) return VFW_S_NO_MORE_ITEMS;
    mt->CopyFrom(offered[index]);
    return S_OK;
}

TestInputPin::TestInputPin(TestFilter* filter, const WCHAR* name) : InputPinBase(filter, filter->lock(), name) {}

TestInputPin::Seen TestInputPin::seen()
{
    // The copy is made under the lock, so a test can look through it while samples still arrive.
    std::lock_guard<std::mutex> guard(seenLock_);
    return seen_;
}

HRESULT TestInputPin::Activate()
{
    static_cast<TestFilter*>(Filter())->Record(u"Activate", Name());
    // A scripted failure replaces the base call, so the base class does not activate the pin in
    // that case.
    return FAILED(state.activate) ? state.activate : InputPinBase::Activate();
}

HRESULT TestInputPin::Deactivate()
{
    static_cast<TestFilter*>(Filter())->Record(u"Deactivate", Name());
    // Unlike in Activate, the base call runs even when a failure is scripted; only the answer
    // changes.
    HRESULT hr = InputPinBase::Deactivate();
    return FAILED(state.deactivate) ? state.deactivate : hr;
}

HRESULT TestInputPin::StartRunning(REFERENCE_TIME start)
{
    static_cast<TestFilter*>(Filter())->Record(u"StartRunning", Name());
    return FAILED(state.startRunning) ? state.startRunning : InputPinBase::StartRunning(start);
}

HRESULT TestInputPin::EndOfStream()
{
    std::lock_guard<std::mutex> guard(seenLock_);
    ++seen_.endOfStream;
    return S_OK;
}

HRESULT TestInputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CheckSample(sample);
    // Compares with S_OK, not FAILED, so a sample answered with S_FALSE is neither counted nor
    // passed to onSample.
    if (hr != S_OK) return hr;
    {
        std::lock_guard<std::mutex> guard(seenLock_);
        ++seen_.samples;
        if (!keepRecords) return onSample ? onSample(sample) : S_OK;
        BYTE* buffer = nullptr;
        sample->GetPointer(&buffer);
        seen_.buffers.push_back(buffer);
        seen_.properties.push_back(SampleProperties());
    }
    return onSample ? onSample(sample) : S_OK;
}

HRESULT TestInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    // Refused before the base class hears of the allocator.
    if (insistOnOwnAllocator && allocator != Allocator()) return E_FAIL;
    return InputPinBase::NotifyAllocator(allocator, readOnly);
}

TestOutputPin::TestOutputPin(TestFilter* filter, const WCHAR* name) : OutputPinBase(filter, filter->lock(), name) {}

HRESULT TestOutputPin::Activate()
{
    static_cast<TestFilter*>(Filter())->Record(u"Activate", Name());
    return FAILED(state.activate) ? state.activate : OutputPinBase::Activate();
}

HRESULT TestOutputPin::Deactivate()
{
    static_cast<TestFilter*>(Filter())->Record(u"Deactivate", Name());
    HRESULT hr = OutputPinBase::Deactivate();
    return FAILED(state.deactivate) ? state.deactivate : hr;
}

HRESULT TestOutputPin::StartRunning(REFERENCE_TIME start)
{
    static_cast<TestFilter*>(Filter())->Record(u"StartRunning", Name());
    return FAILED(state.startRunning) ? state.startRunning : OutputPinBase::StartRunning(start);
}

HRESULT TestOutputPin::SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // Recorded first, so an allocator that sizeFails turns down is still listed.
    sized.push_back(allocator);
    if (sizeFails && sizeFails(allocator)) return E_FAIL;
    request->cBuffers = wanted.cBuffers;
    request->cbBuffer = wanted.cbBuffer;
    // Alignment is only ever raised: a request of 16 with 1 wanted stays 16. The count and size
    // are overwritten, and the prefix stays as requested.
    if (wanted.cbAlign > request->cbAlign) request->cbAlign = wanted.cbAlign;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT TestOutputPin::ChooseAllocator(IMemInputPin* peer, IMemAllocator** out)
{
    // An extra question to the downstream pin, only to record its answer; the allocator it gives
    // is released at once.
    IMemAllocator* probe = nullptr;
    HRESULT answer = peer->GetAllocator(&probe);
    allocatorAnswers.emplace_back(answer, probe != nullptr);
    if (probe) probe->Release();
    if (!readOnly) return OutputPinBase::ChooseAllocator(peer, out);
    // The read-only path offers a new allocator of its own. The caller gets its reference only
    // after the downstream pin accepted it; on failure the out pointer stays null.
    if (*out) (*out)->Release();
    *out = nullptr;
    IMemAllocator* allocator = nullptr;
    HRESULT hr = CreateAllocator(&allocator);
    if (FAILED(hr)) return hr;
    ALLOCATOR_PROPERTIES request{0, 0, 1, 0};
    hr = SizeBuffers(allocator, &request);
    if (SUCCEEDED(hr)) hr = peer->NotifyAllocator(allocator, TRUE);
    if (FAILED(hr)) {
        allocator->Release();
        return hr;
    }
    *out = allocator;
    return S_OK;
}

HRESULT TestOutputPin::Notify(IBaseFilter* sender, Quality q)
{
    // The notice stops here and is not passed to the base class; one with a null sender is
    // recorded as well.
    qualities.push_back(q);
    return sender ? S_OK : E_POINTER;
}

HRESULT TestOutputPin::Deliver(LONG length, BYTE fill, IMediaSample** keep)
{
    IMediaSample* sample = nullptr;
    HRESULT hr = GetOutputBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    std::memset(buffer, fill, static_cast<size_t>(length));
    sample->SetActualDataLength(length);
    hr = Send(sample);
    // The caller takes over the sample's reference even when Send failed, and must release it. If
    // no buffer could be had, keep is not written.
    if (keep)
        *keep = sample;
    else
        sample->Release();
    return hr;
}

TestFilter::TestFilter() : FilterBase(nullptr, &lock_, CLSID_TestFilter) {}

TestFilter::~TestFilter()
{
    // Runs before the members are destroyed, so lock_, which the pins were given, still exists
    // here.
    for (PinBase* pin : pins_) delete pin;
}

TestFilter::Made TestFilter::Make()
{
    Made made{{}, new TestFilter};
    // Fills ref with a counted interface. The plain filter pointer beside it holds no reference
    // and is good only while a reference is kept.
    made.filter->InnerQueryInterface(IID_IBaseFilter, made.ref.OutVoid());
    return made;
}

TestInputPin* TestFilter::AddInput(const WCHAR* name)
{
    auto* pin = new TestInputPin(this, name);
    // The position in this list is the index PinAt answers to, so the order of the Add calls sets
    // the pin order.
    pins_.push_back(pin);
    return pin;
}

TestOutputPin* TestFilter::AddOutput(const WCHAR* name)
{
    auto* pin = new TestOutputPin(this, name);
    pins_.push_back(pin);
    return pin;
}

PinBase* TestFilter::PinAt(int index)
{
    if (index < 0 || index >= PinCount()) return nullptr;
    return pins_[index];
}

HRESULT ConnectionStats(IPin* input, PLATFORM_ALLOCATOR_STATS* stats)
{
    ComRef<IMemInputPin> memInput;
    HRESULT hr = input->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(memInput.Out()));
    if (FAILED(hr)) return hr;
    ComRef<IMemAllocator> allocator;
    hr = memInput->GetAllocator(allocator.Out());
    if (FAILED(hr)) return hr;
    // The structure's size is filled in before the call, so the caller need not set it.
    stats->cbSize = sizeof(*stats);
    return PlatformGetAllocatorStats(allocator.get(), stats);
}

}  // namespace framework::testing
