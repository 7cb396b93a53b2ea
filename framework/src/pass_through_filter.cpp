// PassThroughFilter: pins, state changes, connection consistency and the
// default hooks. The sample path is in pass_through_samples.cpp.
#include <framework/pass_through_filter.h>

#include <algorithm>
#include <new>

#include <framework/com_ref.h>
#include <framework/pass_through_pins.h>
#include <platform/text.h>

namespace framework {

// Runs a filter with one input and one output pin: it creates the pins on first request, handles
// stop and pause, and brings both connections to the same media type by reconnecting. filterLock_
// guards pin creation and state changes, receiveLock_ the sample path. Stop and Pause take
// filterLock_ first, so code that holds receiveLock_ must not go on to take filterLock_. The hooks
// at the end are defaults for a derived filter to replace, and the Arrived methods forward stream
// events through the output pin.
PassThroughFilter::PassThroughFilter(IUnknown* outer, REFCLSID clsid) : FilterBase(outer, &filterLock_, clsid) {}

PassThroughFilter::~PassThroughFilter()
{
    delete input_.load();
    delete output_.load();
}

void PassThroughFilter::CreatePins()
{
    LockGuard guard(&filterLock_);
    // Tested again under the lock, because another thread may have created the pins since PinAt's
    // unlocked test.
    if (InputPin()) return;
    auto* input = new (std::nothrow) PassThroughInputPin(this);
    if (!input) return;
    auto* output = new (std::nothrow) PassThroughOutputPin(this);
    if (!output) {
        delete input;   // both or neither; the next request tries again
        return;
    }
    // Stored first, so an existing input pin implies an existing output pin. Pause relies on this
    // when it uses out without a null test of its own.
    output_.store(output, std::memory_order_release);
    input_.store(input, std::memory_order_release);   // published last: "pins exist"
}

PinBase* PassThroughFilter::PinAt(int index)
{
    if (!InputPin()) CreatePins();
    switch (index) {
        case 0: return InputPin();
        case 1: return OutputPin();
        default: return nullptr;
    }
}

HRESULT PassThroughFilter::FindPin(LPCWSTR id, IPin** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    int index = -1;
    // The ids match what the pins' QueryId gives, such as In; the input pin's name, Input, is not
    // accepted.
    if (id && lstrcmpW(id, u"In") == 0) index = 0;
    if (id && lstrcmpW(id, u"Out") == 0) index = 1;
    if (index < 0) return VFW_E_NOT_FOUND;
    PinBase* pin = PinAt(index);
    // The id is known at this point, so a null pin means that CreatePins ran out of memory.
    if (!pin) return E_OUTOFMEMORY;
    *out = pin->AsPin();
    (*out)->AddRef();
    return S_OK;
}

bool PassThroughFilter::BothConnected() const
{
    PassThroughInputPin* in = InputPin();
    PassThroughOutputPin* out = OutputPin();
    return in && out && in->IsConnected() && out->IsConnected();
}

HRESULT PassThroughFilter::Stop()
{
    LockGuard guard(&filterLock_);
    if (IsStopped()) return S_OK;
    // With either side unconnected the state simply changes, without decommitting allocators or
    // calling StreamingStops.
    if (!BothConnected()) {
        SetState(State_Stopped);
        endOfStreamSent_ = false;
        return S_OK;
    }
    // Decommitting first releases an upstream thread waiting for a buffer;
    // the receive lock then waits for the sample on its way.
    InputPin()->Deactivate();
    LockGuard receive(&receiveLock_);
    OutputPin()->Deactivate();
    HRESULT hr = StreamingStops();
    if (SUCCEEDED(hr)) {
        SetState(State_Stopped);
        endOfStreamSent_ = false;
    }
    return hr;
}

HRESULT PassThroughFilter::Pause()
{
    LockGuard guard(&filterLock_);
    HRESULT hr = S_OK;
    PassThroughInputPin* in = InputPin();
    PassThroughOutputPin* out = OutputPin();
    if (CurrentState() == State_Paused) {
        // nothing to change
    } else if (!in || !in->IsConnected()) {
        // Nothing can arrive: end the stream downstream once, so renderers complete.
        if (out && !endOfStreamSent_) {
            out->SendEndOfStream();
            // Stop clears the flag, so pausing again after a stop sends the end of stream once
            // more, while pausing from running does not.
            endOfStreamSent_ = true;
        }
        SetState(State_Paused);
    } else if (!out->IsConnected()) {
        SetState(State_Paused);
    } else {
        // StreamingStarts runs only when leaving the stopped state. If it fails, PauseBase is
        // skipped and the state stays as it was.
        if (IsStopped()) {
            LockGuard receive(&receiveLock_);
            hr = StreamingStarts();
        }
        if (SUCCEEDED(hr)) hr = PauseBase();
    }
    // Both flags are reset on every path, even when the filter was already paused.
    sampleSkipped_.store(false);
    qualityReported_.store(false);
    return hr;
}

HRESULT PassThroughFilter::ConnectionFinished(PIN_DIRECTION direction, IPin*)
{
    if (!Graph()) return VFW_E_NOT_IN_GRAPH;
    PassThroughInputPin* in = InputPin();
    PassThroughOutputPin* out = OutputPin();
    if (direction == PINDIR_OUTPUT) {
        // Always: the upstream pin then chooses its allocator again, which
        // is how both sides come to share the downstream one.
        if (!in->IsConnected()) return S_OK;
        return ReconnectPin(in->AsPin(), &out->MediaType());
    }
    // Equal types end the back and forth: when the input has been reconnected with the output's
    // type, this test finds nothing more to do.
    if (!out->IsConnected() || out->MediaType().Equals(in->MediaType())) return S_OK;
    return ReconnectPin(out->AsPin(), &in->MediaType());
}

HRESULT PassThroughFilter::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* mt)
{
    IFilterGraph* graph = Graph();
    if (!graph) return E_NOINTERFACE;
    ComRef<IFilterGraph2> graph2;
    // ReconnectEx can be told which type to use. Plain Reconnect takes none, so the fallback drops
    // mt and leaves the type to be negotiated.
    if (SUCCEEDED(graph->QueryInterface(IID_IFilterGraph2, graph2.OutVoid())) && graph2)
        return graph2->ReconnectEx(pin, mt);
    return graph->Reconnect(pin);
}

HRESULT PassThroughFilter::SizeOutputBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // These values stand while the input has no allocator: one buffer of one byte, with no demand
    // on alignment.
    ALLOCATOR_PROPERTIES input{1, 1, 0, 0};
    PassThroughInputPin* in = InputPin();
    if (in && in->IsConnected() && in->Allocator()) {
        HRESULT hr = in->Allocator()->GetProperties(&input);
        if (FAILED(hr)) return hr;
    }
    // Zero counts and sizes are raised to 1; 4 buffers of 0 bytes upstream become a request for 4
    // buffers of 1 byte.
    request->cBuffers = std::max<LONG>(input.cBuffers, 1);
    request->cbBuffer = std::max<LONG>(input.cbBuffer, 1);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // SetProperties may succeed and still grant less. With 4 buffers of 65536 bytes upstream, a
    // grant of 4 buffers of 32768 is refused, since a full input sample would not fit.
    if (actual.cBuffers < input.cBuffers || actual.cbBuffer < input.cbBuffer || actual.cbAlign < input.cbAlign)
        return E_FAIL;
    return S_OK;
}

// The default refuses, so a derived filter whose samples get copied has to override this.
HRESULT PassThroughFilter::TransformCopy(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }
HRESULT PassThroughFilter::TestTypePair(const AM_MEDIA_TYPE*, const AM_MEDIA_TYPE*) { return S_OK; }
HRESULT PassThroughFilter::ProposeOutputType(int, MediaTypeRecord*) { return VFW_S_NO_MORE_ITEMS; }
HRESULT PassThroughFilter::StreamingStarts() { return S_OK; }
HRESULT PassThroughFilter::StreamingStops() { return S_OK; }
HRESULT PassThroughFilter::QualityNotice(Quality) { return S_FALSE; }
HRESULT PassThroughFilter::TypeAdopted(PIN_DIRECTION, const AM_MEDIA_TYPE*) { return S_OK; }
HRESULT PassThroughFilter::PeerProposed(PIN_DIRECTION, IPin*) { return S_OK; }
HRESULT PassThroughFilter::PeerReleased(PIN_DIRECTION) { return S_OK; }

HRESULT PassThroughFilter::EndOfStreamArrived()
{
    PassThroughOutputPin* out = OutputPin();
    // Without an output pin the event counts as handled, whereas an existing but unconnected pin
    // gives VFW_E_NOT_CONNECTED.
    return out ? out->SendEndOfStream() : S_OK;
}

HRESULT PassThroughFilter::BeginFlushArrived()
{
    PassThroughOutputPin* out = OutputPin();
    return out ? out->SendBeginFlush() : S_OK;
}

HRESULT PassThroughFilter::EndFlushArrived()
{
    PassThroughOutputPin* out = OutputPin();
    return out ? out->SendEndFlush() : S_OK;
}

HRESULT PassThroughFilter::NewSegmentArrived(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    PassThroughOutputPin* out = OutputPin();
    return out ? out->SendNewSegment(start, stop, rate) : S_OK;
}

}  // namespace framework
