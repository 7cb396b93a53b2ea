// Allocator choice and delivery of OutputPinBase.
#include <framework/output_pin_base.h>

#include <framework/com_ref.h>
#include <platform/com.h>

namespace framework {
namespace {

// Ties an output pin to its peer's IMemInputPin and sends samples and stream events to that peer.
// TestPeer fetches the interface, FinishConnection uses it to settle an allocator through
// ChooseAllocator, and Activate and Deactivate commit and decommit that allocator. ReleasePeer
// drops both references, after which Send and GetOutputBuffer fail.
void ReleaseSlot(IMemAllocator** slot)
{
    if (*slot) (*slot)->Release();
    *slot = nullptr;
}

// Sizes allocator and offers it downstream; on success *out takes it over.
HRESULT OfferAllocator(OutputPinBase* pin, IMemInputPin* peer, ComRef<IMemAllocator>& allocator,
                       ALLOCATOR_PROPERTIES request, IMemAllocator** out)
{
    // request is a copy, so what SizeBuffers writes into it for the first allocator does not carry
    // over to a second attempt.
    HRESULT hr = pin->SizeBuffers(allocator.get(), &request);
    if (SUCCEEDED(hr)) hr = peer->NotifyAllocator(allocator.get(), FALSE);
    if (SUCCEEDED(hr)) *out = allocator.Detach();
    return hr;
}

}  // namespace

HRESULT CreateMemoryAllocator(IMemAllocator** out)
{
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(out));
}

OutputPinBase::OutputPinBase(FilterBase* filter, CriticalSection* lock, const WCHAR* name)
    : PinBase(filter, lock, name, PINDIR_OUTPUT)
{
}

// A virtual call from here would not reach a derived override, because that part of the object is
// already gone; the qualified name makes this plain.
OutputPinBase::~OutputPinBase() { OutputPinBase::ReleasePeer(); }

void OutputPinBase::SetAllocator(IMemAllocator* allocator)
{
    // The new reference is taken before the old one is released, which matters when both are the
    // same allocator.
    if (allocator) allocator->AddRef();
    ReleaseSlot(&allocator_);
    allocator_ = allocator;
}

HRESULT OutputPinBase::ChooseAllocator(IMemInputPin* peer, IMemAllocator** out)
{
    // *out must hold null or an owned reference on entry. It is released first, so after a failure
    // it is null.
    ReleaseSlot(out);
    if (!peer) return E_POINTER;
    ALLOCATOR_PROPERTIES request{};
    peer->GetAllocatorRequirements(&request);   // only a wish
    // An alignment of 0 is not a usable request; 1 asks for no particular alignment.
    if (request.cbAlign == 0) request.cbAlign = 1;

    // The downstream pin's allocator first, our own platform allocator next.
    ComRef<IMemAllocator> allocator;
    HRESULT hr = peer->GetAllocator(allocator.Out());
    if (SUCCEEDED(hr) && allocator) {
        hr = OfferAllocator(this, peer, allocator, request, out);
        if (SUCCEEDED(hr)) return S_OK;
    }
    // The allocator that could not be agreed on has to go before its holder is filled again with
    // our own.
    allocator.Reset();
    hr = CreateAllocator(allocator.Out());
    // A success that yields no allocator becomes an error, so OfferAllocator is not handed null.
    if (SUCCEEDED(hr) && !allocator) hr = VFW_E_NO_ALLOCATOR;
    if (SUCCEEDED(hr)) hr = OfferAllocator(this, peer, allocator, request, out);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT OutputPinBase::GetOutputBuffer(IMediaSample** out, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags)
{
    if (!allocator_) return E_NOINTERFACE;
    return allocator_->GetBuffer(out, start, stop, flags);
}

HRESULT OutputPinBase::Send(IMediaSample* sample)
{
    if (!inputPin_) return VFW_E_NOT_CONNECTED;
    return inputPin_->Receive(sample);
}

HRESULT OutputPinBase::CreateAllocator(IMemAllocator** out) { return CreateMemoryAllocator(out); }

HRESULT OutputPinBase::SendEndOfStream()
{
    IPin* peer = ConnectedPin();
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPinBase::SendBeginFlush()
{
    IPin* peer = ConnectedPin();
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPinBase::SendEndFlush()
{
    IPin* peer = ConnectedPin();
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPinBase::SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    IPin* peer = ConnectedPin();
    return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPinBase::TestPeer(IPin* peer)
{
    HRESULT hr = PinBase::TestPeer(peer);
    if (FAILED(hr)) return hr;
    IMemInputPin* input = nullptr;
    hr = peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    if (FAILED(hr)) return hr;
    // A second test without a release in between replaces the interface. QueryInterface has
    // already added the new reference, so the same peer may come twice.
    if (inputPin_) inputPin_->Release();
    inputPin_ = input;
    return S_OK;
}

HRESULT OutputPinBase::ReleasePeer()
{
    ReleaseSlot(&allocator_);
    if (inputPin_) inputPin_->Release();
    inputPin_ = nullptr;
    return S_OK;
}

// inputPin_ comes from TestPeer, which must have succeeded before; without it ChooseAllocator
// returns E_POINTER.
HRESULT OutputPinBase::FinishConnection(IPin*) { return ChooseAllocator(inputPin_, &allocator_); }

HRESULT OutputPinBase::Activate() { return allocator_ ? allocator_->Commit() : VFW_E_NO_ALLOCATOR; }

HRESULT OutputPinBase::Deactivate()
{
    SetRuntimeError(false);
    return allocator_ ? allocator_->Decommit() : VFW_E_NO_ALLOCATOR;
}

}  // namespace framework
