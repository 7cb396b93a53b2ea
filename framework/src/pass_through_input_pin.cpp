// The input pin of PassThroughFilter.
#include <framework/com_ref.h>
#include <framework/pass_through_filter.h>
#include <framework/pass_through_pins.h>

namespace framework {

// Receives samples and stream events for the pass-through filter and links the upstream connection
// to the downstream one, so that types and allocators are settled with the output pin's peer in
// view. Receive and EndOfStream hold the receive lock; flushes and allocator changes use the
// filter lock given to the base class here. A sample that passes CheckSample goes on to the
// filter's ReceiveSample. The output pin is used without null tests because the filter publishes
// it before this pin.
PassThroughInputPin::PassThroughInputPin(PassThroughFilter* filter)
    : InputPinBase(filter, &filter->filterLock_, u"Input"), filter_(filter)
{
}

HRESULT PassThroughInputPin::TestType(const AM_MEDIA_TYPE* mt)
{
    // The filter's verdict comes first, and anything but S_OK is returned unchanged. CheckSample
    // also asks here when a sample brings a new type, so the downstream pin can refuse a change in
    // mid-stream.
    HRESULT hr = filter_->TestInputType(mt);
    if (hr != S_OK) return hr;
    IPin* downstream = filter_->OutputPin()->ConnectedPin();
    return downstream ? downstream->QueryAccept(mt) : S_OK;
}

HRESULT PassThroughInputPin::AdoptType(const AM_MEDIA_TYPE* mt)
{
    HRESULT hr = InputPinBase::AdoptType(mt);
    if (FAILED(hr)) return hr;
    filter_->TypeAdopted(PINDIR_INPUT, mt);
    return S_OK;
}

HRESULT PassThroughInputPin::TestPeer(IPin* peer)
{
    // The filter can turn the peer down before the base class examines it.
    HRESULT hr = filter_->PeerProposed(PINDIR_INPUT, peer);
    if (FAILED(hr)) return hr;
    return InputPinBase::TestPeer(peer);
}

HRESULT PassThroughInputPin::ReleasePeer()
{
    // The result is dropped, so the filter cannot hold up a disconnection.
    filter_->PeerReleased(PINDIR_INPUT);
    return S_OK;
}

HRESULT PassThroughInputPin::FinishConnection(IPin* peer)
{
    HRESULT hr = filter_->ConnectionFinished(PINDIR_INPUT, peer);
    return FAILED(hr) ? hr : S_OK;
}

// EnumMediaTypes hands out the downstream pin's enumerator, so this pin has no list of its own to
// propose from.
HRESULT PassThroughInputPin::ProposeType(int, MediaTypeRecord*) { return E_UNEXPECTED; }

HRESULT PassThroughInputPin::StreamingCheck()
{
    // Tested first: without a downstream pin a sample has nowhere to go, whatever state the filter
    // is in.
    if (!filter_->OutputPin()->IsConnected()) return VFW_E_NOT_CONNECTED;
    if (filter_->IsStopped()) return VFW_E_WRONG_STATE;
    if (HasRuntimeError()) return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

HRESULT PassThroughInputPin::QueryId(LPWSTR* id) { return DuplicateTaskString(u"In", id); }

// The types on offer are the downstream pin's.
HRESULT PassThroughInputPin::EnumMediaTypes(IEnumMediaTypes** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    IPin* downstream = filter_->OutputPin()->ConnectedPin();
    return downstream ? downstream->EnumMediaTypes(out) : VFW_E_NOT_CONNECTED;
}

HRESULT PassThroughInputPin::EndOfStream()
{
    // When CheckSample refuses a type it calls this from within Receive, so the same thread takes
    // the lock a second time and the lock must allow that.
    LockGuard receive(filter_->ReceiveLock());
    HRESULT hr = StreamingCheck();
    return hr == S_OK ? filter_->EndOfStreamArrived() : hr;
}

HRESULT PassThroughInputPin::BeginFlush()
{
    // The receive lock is left alone on purpose: a Receive blocked downstream holds it, and the
    // flush has to get past to free that thread.
    LockGuard guard(Lock());
    if (!filter_->BothConnected()) return VFW_E_NOT_CONNECTED;
    SetFlushing(true);
    return filter_->BeginFlushArrived();
}

HRESULT PassThroughInputPin::EndFlush()
{
    LockGuard guard(Lock());
    if (!filter_->BothConnected()) return VFW_E_NOT_CONNECTED;
    // Downstream ends its flush first; if that fails, this pin's flushing flag stays up.
    HRESULT hr = filter_->EndFlushArrived();
    if (SUCCEEDED(hr)) SetFlushing(false);
    return hr;
}

HRESULT PassThroughInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    InputPinBase::NewSegment(start, stop, rate);
    return filter_->NewSegmentArrived(start, stop, rate);
}

HRESULT PassThroughInputPin::Receive(IMediaSample* sample)
{
    LockGuard receive(filter_->ReceiveLock());
    HRESULT hr = CheckSample(sample);
    return hr == S_OK ? filter_->ReceiveSample(sample) : hr;
}

// The downstream pin's allocator, so that samples pass without a copy; our
// output pin's own allocator when downstream has none to give.
HRESULT PassThroughInputPin::GetAllocator(IMemAllocator** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    LockGuard guard(Lock());
    PassThroughOutputPin* output = filter_->OutputPin();
    if (!output->IsConnected() || !output->InputPin()) return VFW_E_NO_ALLOCATOR;
    if (SUCCEEDED(output->InputPin()->GetAllocator(out)) && *out) return S_OK;
    *out = output->Allocator();
    if (!*out) return VFW_E_NO_ALLOCATOR;   // an empty answer must not pass as success
    (*out)->AddRef();
    return S_OK;
}

HRESULT PassThroughInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    if (!allocator) return E_POINTER;
    SetReadOnly(readOnly != FALSE);
    LockGuard guard(Lock());
    SetAllocator(allocator);
    PassThroughOutputPin* output = filter_->OutputPin();
    // The allocator is merely kept for now; SizeOutputBuffers reads its properties when the
    // output's buffers are sized.
    if (!output->IsConnected()) return S_OK;
    if (readOnly) return MatchOutputAllocator(allocator);
    // Writable: the same buffers go downstream.
    output->ShareAllocator(allocator);
    IMemInputPin* downstream = output->InputPin();
    if (!downstream) return S_OK;
    HRESULT hr = downstream->NotifyAllocator(allocator, FALSE);
    return SUCCEEDED(hr) ? S_OK : hr;
}

// A read-only upstream allocator: our output copies into buffers of its own,
// at least as many and as large.
HRESULT PassThroughInputPin::MatchOutputAllocator(IMemAllocator* allocator)
{
    IMemAllocator* own = filter_->OutputPin()->Allocator();
    if (!own) return S_OK;   // sized when the output connection completes
    ALLOCATOR_PROPERTIES wanted{}, actual{};
    HRESULT hr = allocator->GetProperties(&wanted);
    if (SUCCEEDED(hr)) hr = own->SetProperties(&wanted, &actual);
    if (FAILED(hr)) return hr;
    // SetProperties can succeed with less than was asked: 3 buffers granted where 4 were wanted is
    // a failure here.
    if (actual.cBuffers < wanted.cBuffers || actual.cbBuffer < wanted.cbBuffer || actual.cbAlign < wanted.cbAlign)
        return E_FAIL;
    return S_OK;
}

HRESULT PassThroughInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props)
{
    PassThroughOutputPin* output = filter_->OutputPin();
    // With no downstream pin to ask there are no wishes to pass on, and props stays as the caller
    // set it.
    if (!output->IsConnected() || !output->InputPin()) return E_NOTIMPL;
    return output->InputPin()->GetAllocatorRequirements(props);
}

}  // namespace framework
