// IMemInputPin and the sample checks of InputPinBase.
#include <framework/input_pin_base.h>

#include <framework/com_ref.h>
#include <framework/filter_base.h>
#include <framework/output_pin_base.h>

namespace framework {

// Implements the receiving end of a pin connection: the allocator agreed with the peer, the flush
// state and the checks made on an incoming sample. CheckSample runs StreamingCheck, then
// RecordProperties, which leaves the sample's description in props_, and refuses a changed media
// type that TestType does not take. Flushing and the runtime error are flags that StreamingCheck
// reads; Deactivate clears both. The connection and flush calls take Lock(), while the sample
// checks here take no lock.
InputPinBase::InputPinBase(FilterBase* filter, CriticalSection* lock, const WCHAR* name)
    : PinBase(filter, lock, name, PINDIR_INPUT)
{
}

InputPinBase::~InputPinBase()
{
    SetAllocator(nullptr);
    FreeSampleType();
}

HRESULT InputPinBase::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMemInputPin) return ReturnInterface(static_cast<IMemInputPin*>(this), ppv);
    return PinBase::InnerQueryInterface(riid, ppv);
}

void InputPinBase::SetAllocator(IMemAllocator* allocator)
{
    if (allocator) allocator->AddRef();
    // The new allocator is counted before the old one is released, so setting the same allocator
    // again is harmless: a count of 1 goes to 2 and back to 1 without reaching 0.
    if (IMemAllocator* old = allocator_.exchange(allocator, std::memory_order_acq_rel)) old->Release();
}

void InputPinBase::FreeSampleType()
{
    FreeAllocatedType(sampleType_);
    // Cleared because the next sample and the destructor both free whatever is still held here.
    sampleType_ = nullptr;
}

HRESULT InputPinBase::StreamingCheck()
{
    // The order decides the answer when several conditions hold: a stopped filter reports an error
    // even during a flush. S_FALSE passes SUCCEEDED, so callers must compare with S_OK.
    if (Filter()->IsStopped()) return VFW_E_WRONG_STATE;
    if (IsFlushing()) return S_FALSE;
    if (HasRuntimeError()) return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

HRESULT InputPinBase::Activate() { return S_OK; }

HRESULT InputPinBase::Deactivate()
{
    SetRuntimeError(false);
    IMemAllocator* allocator = Allocator();
    if (!allocator) return VFW_E_NO_ALLOCATOR;
    SetFlushing(false);
    // Decommitting wakes a thread waiting in GetBuffer with a failure, so the upstream side is not
    // left blocked.
    return allocator->Decommit();
}

HRESULT InputPinBase::RecordProperties(IMediaSample* sample)
{
    // The type from the previous sample is kept until here, so props_.pMediaType stays usable
    // after RecordProperties returns.
    if (sampleType_) FreeSampleType();
    ComRef<IMediaSample2> sample2;
    props_ = AM_SAMPLE2_PROPERTIES{};
    hasProperties_ = SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, sample2.OutVoid())) && sample2;
    if (hasProperties_) return sample2->GetProperties(sizeof props_, reinterpret_cast<BYTE*>(&props_));

    // A sample without IMediaSample2 has its properties put together from single calls. A sync
    // point with valid times and nothing else gives 0x1 + 0x10 + 0x100 = 0x111.
    props_.cbData = sizeof props_;
    props_.dwStreamId = AM_STREAM_MEDIA;
    DWORD flags = 0;
    if (sample->IsDiscontinuity() == S_OK) flags |= AM_SAMPLE_DATADISCONTINUITY;
    if (sample->IsPreroll() == S_OK) flags |= AM_SAMPLE_PREROLL;
    if (sample->IsSyncPoint() == S_OK) flags |= AM_SAMPLE_SPLICEPOINT;
    if (SUCCEEDED(sample->GetTime(&props_.tStart, &props_.tStop))) flags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    // GetMediaType answers S_FALSE when the type did not change, so only S_OK counts. The returned
    // type is a copy this pin must free.
    if (sample->GetMediaType(&sampleType_) == S_OK && sampleType_) {
        flags |= AM_SAMPLE_TYPECHANGED;
        props_.pMediaType = sampleType_;
    }
    props_.dwSampleFlags = flags;
    sample->GetPointer(&props_.pbBuffer);
    props_.lActual = sample->GetActualDataLength();
    props_.cbBuffer = sample->GetSize();
    return S_OK;
}

HRESULT InputPinBase::CheckSample(IMediaSample* sample)
{
    if (!sample) return E_POINTER;
    HRESULT hr = StreamingCheck();
    if (hr != S_OK) return hr;
    hr = RecordProperties(sample);
    if (FAILED(hr)) return hr;
    if (!(props_.dwSampleFlags & AM_SAMPLE_TYPECHANGED)) return S_OK;
    if (props_.pMediaType && TestType(props_.pMediaType) == S_OK) return S_OK;
    // The stream cannot go on: end it downstream (before the refusal flag
    // is up, so a pass-through pin still passes it on), tell the graph, and
    // refuse every sample until the pin is deactivated.
    static_cast<IPin*>(this)->EndOfStream();
    SetRuntimeError(true);
    Filter()->NotifyGraph(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
    return VFW_E_INVALIDMEDIATYPE;
}

HRESULT InputPinBase::PassQualityUpstream(const Quality& q)
{
    // A sink that was set explicitly takes precedence; otherwise the message goes to the connected
    // output pin.
    if (IQualityControl* sink = QualitySink()) return sink->Notify(Filter()->AsBaseFilter(), q);
    ComRef<IPin> peer;
    if (ConnectedTo(peer.Out()) != S_OK) return VFW_E_NOT_FOUND;
    ComRef<IQualityControl> upstream;
    if (FAILED(peer->QueryInterface(IID_IQualityControl, upstream.OutVoid())) || !upstream) return VFW_E_NOT_FOUND;
    return upstream->Notify(Filter()->AsBaseFilter(), q);
}

HRESULT InputPinBase::Disconnect()
{
    LockGuard guard(Lock());
    HRESULT hr = PinBase::Disconnect();
    // The allocator belonged to the connection that just ended; any result other than S_OK leaves
    // it in place.
    if (hr == S_OK) SetAllocator(nullptr);
    return hr;
}

HRESULT InputPinBase::BeginFlush()
{
    LockGuard guard(Lock());
    SetFlushing(true);
    return S_OK;
}

HRESULT InputPinBase::EndFlush()
{
    LockGuard guard(Lock());
    SetFlushing(false);
    return S_OK;
}

HRESULT InputPinBase::GetAllocator(IMemAllocator** out)
{
    if (!out) return E_POINTER;
    LockGuard guard(Lock());
    // Created on first request and then kept, so later calls return the same allocator. A new one
    // ends with two references, the pin's and the caller's.
    if (!Allocator()) {
        ComRef<IMemAllocator> created;
        HRESULT hr = CreateMemoryAllocator(created.Out());
        if (FAILED(hr)) return hr;
        SetAllocator(created.get());
    }
    *out = Allocator();
    (*out)->AddRef();
    return S_OK;
}

HRESULT InputPinBase::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    if (!allocator) return E_POINTER;
    LockGuard guard(Lock());
    SetAllocator(allocator);
    SetReadOnly(readOnly != FALSE);
    return S_OK;
}

HRESULT InputPinBase::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT InputPinBase::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed)
{
    if (!samples) return E_POINTER;
    LONG done = 0;
    HRESULT hr = S_OK;
    // Stops at the first result that is not S_OK, S_FALSE included. If the third of five samples
    // is refused, *processed is 2 and that refusal is returned.
    for (LONG i = 0; i < count; ++i) {
        if (processed) *processed = done;
        hr = static_cast<IMemInputPin*>(this)->Receive(samples[i]);
        if (hr != S_OK) break;
        ++done;
    }
    if (processed) *processed = done;
    return hr;
}

// A Receive may block when any connected output of this filter feeds a pin
// that may block (or that cannot say).
HRESULT InputPinBase::ReceiveCanBlock()
{
    FilterBase* filter = Filter();
    int count = filter->PinCount();
    if (count <= 0) return S_OK;
    int connectedOutputs = 0;
    for (int i = 0; i < count; ++i) {
        PinBase* pin = filter->PinAt(i);
        if (!pin) continue;
        PIN_DIRECTION direction;
        HRESULT hr = pin->QueryDirection(&direction);
        if (FAILED(hr)) return hr;
        if (direction == PINDIR_INPUT) continue;
        ComRef<IPin> peer;
        if (FAILED(pin->ConnectedTo(peer.Out()))) continue;
        ++connectedOutputs;
        ComRef<IMemInputPin> downstream;
        hr = peer->QueryInterface(IID_IMemInputPin, downstream.OutVoid());
        peer.Reset();
        if (FAILED(hr) || !downstream) return S_OK;
        if (downstream->ReceiveCanBlock() != S_FALSE) return S_OK;
    }
    // S_FALSE needs at least one connected output and a clear S_FALSE from each of them; with none
    // connected the cautious S_OK stands.
    return connectedOutputs > 0 ? S_FALSE : S_OK;
}

}  // namespace framework
