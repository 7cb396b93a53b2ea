// The output pin of PassThroughFilter.
#include <framework/com_ref.h>
#include <framework/pass_through_filter.h>
#include <framework/pass_through_pins.h>
#include <platform/com.h>

namespace framework {

// Ties the downstream connection to the filter's input side: type lists, type checks and quality
// messages end up at the filter or at the upstream pin, so the input has to be connected before a
// downstream peer is accepted. While connecting, the base class calls TestPeer and TestType, then
// AdoptType, and last FinishConnection, which settles the allocator through ChooseAllocator.
// Seeking requests go to an aggregated helper object, created on first demand and kept in seeking_
// until the pin is destroyed. The pin uses the filter's own lock.
PassThroughOutputPin::PassThroughOutputPin(PassThroughFilter* filter)
    : OutputPinBase(filter, &filter->filterLock_, u"Output"), filter_(filter)
{
}

PassThroughOutputPin::~PassThroughOutputPin()
{
    // The stored pointer is the helper's non-delegating IUnknown, so this Release acts on the
    // helper itself and not on the pin.
    if (IUnknown* seeking = seeking_.exchange(nullptr)) seeking->Release();
}

HRESULT PassThroughOutputPin::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid != IID_IMediaPosition && riid != IID_IMediaSeeking) return OutputPinBase::InnerQueryInterface(riid, ppv);
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Acquire pairs with the exchange in CreateSeekingPassThrough: a non-null pointer seen here
    // belongs to a helper whose Init has already succeeded.
    IUnknown* seeking = seeking_.load(std::memory_order_acquire);
    if (!seeking) {
        HRESULT hr = CreateSeekingPassThrough(&seeking);
        if (FAILED(hr)) return hr;
    }
    return seeking->QueryInterface(riid, ppv);
}

// The platform's seeking pass-through, aggregated into this pin and told to
// forward upstream through our input pin.
HRESULT PassThroughOutputPin::CreateSeekingPassThrough(IUnknown** seeking)
{
    ComRef<IUnknown> object;
    // COM requires an aggregated creation to ask for IID_IUnknown; the pointer received controls
    // the helper's own lifetime.
    HRESULT hr = CoCreateInstance(CLSID_SeekingPassThru, Owner(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  object.OutVoid());
    if (FAILED(hr)) return hr;
    ISeekingPassThru* init = nullptr;
    hr = object->QueryInterface(IID_ISeekingPassThru, reinterpret_cast<void**>(&init));
    if (FAILED(hr)) return hr;
    PassThroughInputPin* input = filter_->InputPin();
    hr = init->Init(FALSE, input ? input->AsPin() : nullptr);
    init->Release();   // reaches our own count: the object is aggregated
    if (FAILED(hr)) return hr;
    // Two first requests may race; the first stored object wins.
    IUnknown* expected = nullptr;
    // On success the reference moves into seeking_. On failure expected holds the winner, and
    // object releases the losing helper on return. Either way the caller gets a borrowed pointer.
    if (seeking_.compare_exchange_strong(expected, object.get(), std::memory_order_acq_rel)) {
        *seeking = object.Detach();
    } else {
        *seeking = expected;
    }
    return S_OK;
}

HRESULT PassThroughOutputPin::TestType(const AM_MEDIA_TYPE* mt)
{
    HRESULT hr = filter_->TestInputType(mt);
    // Success codes other than S_OK, such as S_FALSE, are refusals too and must not reach the
    // upstream question.
    if (hr != S_OK) return hr;
    IPin* upstream = filter_->InputPin()->ConnectedPin();
    return upstream ? upstream->QueryAccept(mt) : S_OK;
}

HRESULT PassThroughOutputPin::AdoptType(const AM_MEDIA_TYPE* mt)
{
    HRESULT hr = OutputPinBase::AdoptType(mt);
    if (FAILED(hr)) return hr;
    filter_->TypeAdopted(PINDIR_OUTPUT, mt);
    return S_OK;
}

HRESULT PassThroughOutputPin::TestPeer(IPin* peer)
{
    // A failure here makes PinBase call ReleasePeer, so the filter can get PeerReleased for a peer
    // it was never asked about.
    if (!filter_->InputPin()->IsConnected()) return E_UNEXPECTED;   // input first
    HRESULT hr = filter_->PeerProposed(PINDIR_OUTPUT, peer);
    if (FAILED(hr)) return hr;
    return OutputPinBase::TestPeer(peer);
}

HRESULT PassThroughOutputPin::ReleasePeer()
{
    // PinBase calls this on a disconnect and again on failed attempts, even twice for one Connect,
    // so PeerReleased has to bear repetition.
    filter_->PeerReleased(PINDIR_OUTPUT);
    return OutputPinBase::ReleasePeer();
}

HRESULT PassThroughOutputPin::FinishConnection(IPin* peer)
{
    HRESULT hr = filter_->ConnectionFinished(PINDIR_OUTPUT, peer);
    if (FAILED(hr)) return hr;
    // InputPin() is the downstream peer's IMemInputPin here, unlike filter_->InputPin(), which is
    // the filter's own input pin.
    return ChooseAllocator(InputPin(), AllocatorSlot());
}

HRESULT PassThroughOutputPin::ProposeType(int index, MediaTypeRecord* mt)
{
    LockGuard guard(Lock());
    // Reported as the end of the list, so an enumeration comes out empty instead of failing.
    if (!filter_->InputPin()->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    return filter_->ProposeOutputType(index, mt);
}

// The input's allocator when it may be written to (no copies); otherwise the
// downstream pin's, or our own, sized like the input's.
HRESULT PassThroughOutputPin::ChooseAllocator(IMemInputPin* peer, IMemAllocator** out)
{
    if (!peer) return E_POINTER;
    PassThroughInputPin* input = filter_->InputPin();
    ComRef<IMemAllocator> chosen;
    // Sharing the allocator is what lets ReceiveSample skip the copy, as it compares the two
    // allocator pointers.
    if (input && !input->IsReadOnly() && input->Allocator()) {
        chosen = ComRef<IMemAllocator>::Retain(input->Allocator());
    } else {
        if (!IsConnected()) return VFW_E_NO_ALLOCATOR;
        HRESULT hr = peer->GetAllocator(chosen.Out());
        if (FAILED(hr) || !chosen) hr = CreateAllocator(chosen.Out());
        if (FAILED(hr)) return hr;
        if (!chosen) return VFW_E_NO_ALLOCATOR;
        ALLOCATOR_PROPERTIES request{};
        peer->GetAllocatorRequirements(&request);
        // The peer may leave the requirements unanswered, and request then stays zeroed; an
        // alignment of 0 is unusable, so 1 stands in.
        if (request.cbAlign == 0) request.cbAlign = 1;
        if (FAILED(SizeBuffers(chosen.get(), &request))) chosen.Reset();
    }
    // chosen already holds its own reference, so this order works even when the slot contains the
    // same allocator.
    if (*out) (*out)->Release();
    *out = chosen.Detach();
    // With no allocator the downstream pin's refusal is the answer.
    return peer->NotifyAllocator(*out, FALSE);
}

HRESULT PassThroughOutputPin::SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return filter_->SizeOutputBuffers(allocator, request);
}

HRESULT PassThroughOutputPin::QueryId(LPWSTR* id) { return DuplicateTaskString(u"Out", id); }

// The types on offer are the upstream pin's.
HRESULT PassThroughOutputPin::EnumMediaTypes(IEnumMediaTypes** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    IPin* upstream = filter_->InputPin()->ConnectedPin();
    return upstream ? upstream->EnumMediaTypes(out) : VFW_E_NOT_CONNECTED;
}

HRESULT PassThroughOutputPin::Notify(IBaseFilter*, Quality q)
{
    HRESULT hr = filter_->QualityNotice(q);
    // S_FALSE means the filter did not deal with the message, and only then does it travel
    // upstream.
    if (hr != S_FALSE) return hr;
    return filter_->InputPin()->PassQualityUpstream(q);
}

}  // namespace framework
