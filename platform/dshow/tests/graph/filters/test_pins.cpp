/*
 * Implements the pins through which the test filters connect, agree on types, pass on end of
 * stream and answer seeking. The plain pins judge a type by local rules: the input by its filter's
 * current behaviour, the output by its fixed list. The pass-through's two pins have no types of
 * their own; each asks the peer on the other side and, when a finished connection leaves the sides
 * with different types, has the graph reconnect that other side. Seeking goes to an aggregated
 * platform object, created on first request, when the output has an input behind it, and otherwise
 * to a lock-guarded pair of positions.
 */
#include "test_pins.h"

#include <framework/com_ref.h>
#include <framework/media_type_record.h>
#include <platform/com.h>

#include "test_filter.h"

namespace graphtest {

using framework::ComRef;

// The result carries no format block, so it can be copied by value and dropped without freeing
// anything. The reset comes first because it would wipe the fields set after it.
AM_MEDIA_TYPE MakeTestType(REFGUID major, REFGUID sub)
{
    AM_MEDIA_TYPE mt;
    framework::ResetMediaType(mt);
    mt.majortype = major;
    mt.subtype = sub;
    mt.formattype = FORMAT_GraphTest;
    return mt;
}

namespace {

// Asks the graph the filter joined to reconnect pin with mt.
HRESULT ReconnectThroughGraph(framework::FilterBase* filter, IPin* pin, const AM_MEDIA_TYPE* mt)
{
    IFilterGraph* graph = filter->Graph();
    if (!graph) return VFW_E_NOT_IN_GRAPH;
    ComRef<IFilterGraph2> graph2;
    // IFilterGraph::Reconnect takes no type, so with a graph that lacks IFilterGraph2 mt is
    // dropped and the two pins negotiate afresh.
    if (FAILED(graph->QueryInterface(IID_IFilterGraph2, graph2.OutVoid()))) return graph->Reconnect(pin);
    return graph2->ReconnectEx(pin, mt);
}

// Lets one side of the pass-through list the types of whatever is connected to the other side.
// While that side is unconnected there is no list: *out is null and the result
// VFW_E_NOT_CONNECTED.
HRESULT PeerTypes(framework::PinBase* pin, IEnumMediaTypes** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    IPin* peer = pin ? pin->ConnectedPin() : nullptr;
    return peer ? peer->EnumMediaTypes(out) : VFW_E_NOT_CONNECTED;
}

// Without a peer on the other side nothing limits the type, so it is accepted. With one, anything
// but S_OK from QueryAccept, failure codes included, becomes S_FALSE.
HRESULT PeerAccepts(framework::PinBase* pin, const AM_MEDIA_TYPE* mt)
{
    IPin* peer = pin ? pin->ConnectedPin() : nullptr;
    if (!peer) return S_OK;
    return peer->QueryAccept(mt) == S_OK ? S_OK : S_FALSE;
}

} // namespace

// --- TestInputPin -----------------------------------------------------------------------

TestInputPin::TestInputPin(TestFilter* filter, const WCHAR* name, REFGUID major)
    : InputPinBase(filter, filter->Lock(), name), owner_(filter), major_(major)
{
}

// The behaviour is read on each call, so a change applies from the next type tested. A set
// acceptMajor replaces major_ rather than adding to it: with major_ A and acceptMajor Z, only Z
// passes. GUID_NULL in both lets any major type through.
HRESULT TestInputPin::TestType(const AM_MEDIA_TYPE* mt)
{
    const GraphTestBehaviour b = owner_->Behaviour();
    const GUID major = b.acceptMajor != GUID_NULL ? b.acceptMajor : major_;
    if (major != GUID_NULL && mt->majortype != major) return S_FALSE;
    if (b.acceptSub != GUID_NULL && mt->subtype != b.acceptSub) return S_FALSE;
    return S_OK;
}

HRESULT TestInputPin::EndOfStream()
{
    // With no output to forward to, the stream ends here, so this filter reports completion to the
    // graph and names itself as the sender.
    if (!owner_->HasOutputs()) {
        owner_->NotifyGraph(EC_COMPLETE, S_OK, LONG_PTR(owner_->AsBaseFilter()));
        return S_OK;
    }
    for (int i = 0; i < owner_->PinCount(); ++i) {
        framework::PinBase* pin = owner_->PinAt(i);
        // The direction test must come before the downcast, which relies on the filter's output
        // pins deriving from OutputPinBase.
        if (pin->Direction() == PINDIR_OUTPUT && pin->IsConnected())
            static_cast<framework::OutputPinBase*>(pin)->SendEndOfStream();
    }
    return S_OK;
}

// --- SourceSeeking --------------------------------------------------------------------

HRESULT SourceSeeking::GetCapabilities(DWORD* caps)
{
    if (!caps) return E_POINTER;
    *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetDuration |
            AM_SEEKING_CanGetStopPos;
    return S_OK;
}

// Cuts *caps down to what is supported and grades the result. Asking for absolute and forward
// seeking leaves absolute and gives S_FALSE; asking for forward alone leaves 0 and gives E_FAIL;
// asking for nothing gives S_OK, as 0 equals 0.
HRESULT SourceSeeking::CheckCapabilities(DWORD* caps)
{
    if (!caps) return E_POINTER;
    DWORD mine = 0, asked = *caps;
    GetCapabilities(&mine);
    *caps &= mine;
    return *caps == asked ? S_OK : *caps ? S_FALSE : E_FAIL;
}

HRESULT SourceSeeking::IsFormatSupported(const GUID* format)
{
    if (!format) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT SourceSeeking::QueryPreferredFormat(GUID* format)
{
    return GetTimeFormat(format);
}

HRESULT SourceSeeking::GetTimeFormat(GUID* format)
{
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT SourceSeeking::IsUsingTimeFormat(const GUID* format)
{
    return IsFormatSupported(format);
}

// Media time is the one format, so success changes no state. Both another format and a null
// pointer come out as E_INVALIDARG.
HRESULT SourceSeeking::SetTimeFormat(const GUID* format)
{
    return IsFormatSupported(format) == S_OK ? S_OK : E_INVALIDARG;
}

HRESULT SourceSeeking::GetDuration(LONGLONG* duration)
{
    if (!duration) return E_POINTER;
    *duration = kSourceDuration;
    return S_OK;
}

HRESULT SourceSeeking::GetStopPosition(LONGLONG* stop)
{
    if (!stop) return E_POINTER;
    std::lock_guard guard(lock_);
    *stop = stop_;
    return S_OK;
}

HRESULT SourceSeeking::GetCurrentPosition(LONGLONG* current)
{
    if (!current) return E_POINTER;
    std::lock_guard guard(lock_);
    *current = current_;
    return S_OK;
}

// Only absolute positions are stored, in line with GetCapabilities; under other positioning bits
// the old value stays. The mask strips modifier flags before the comparison. One lock covers both
// fields, so GetPositions sees a pair from the same call.
HRESULT SourceSeeking::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    std::lock_guard guard(lock_);
    if ((currentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning && current)
        current_ = *current;
    if ((stopFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning && stop) stop_ = *stop;
    return S_OK;
}

HRESULT SourceSeeking::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    std::lock_guard guard(lock_);
    if (current) *current = current_;
    if (stop) *stop = stop_;
    return S_OK;
}

HRESULT SourceSeeking::GetRate(double* rate)
{
    if (!rate) return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

// --- TestOutputPin ----------------------------------------------------------------------

TestOutputPin::TestOutputPin(TestFilter* filter, const WCHAR* name, TypeList offered,
                             framework::PinBase* input)
    : OutputPinBase(filter, filter->Lock(), name), owner_(filter), offered_(std::move(offered)),
      input_(input), sourceSeeking_(Owner())
{
}

// passThru_ is the aggregate's own IUnknown, whose count is separate from the pin's, so this gives
// back the reference that CoCreateInstance returned.
TestOutputPin::~TestOutputPin()
{
    if (passThru_) passThru_->Release();
}

HRESULT TestOutputPin::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMediaSeeking) return Seeking(riid, ppv);
    return OutputPinBase::InnerQueryInterface(riid, ppv);
}

HRESULT TestOutputPin::Seeking(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!input_) return ReturnInterface(&sourceSeeking_, ppv);
    // Held across creation, so two first callers cannot each make a pass-through.
    std::lock_guard guard(seekingLock_);
    if (!passThru_) {
        IUnknown* inner = nullptr;
        // The pin is the outer unknown, which makes the seeking interface part of the pin's
        // identity. COM demands IID_IUnknown as the requested interface when aggregating.
        HRESULT hr = CoCreateInstance(CLSID_SeekingPassThru, Owner(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                                      reinterpret_cast<void**>(&inner));
        if (FAILED(hr)) return hr;
        ComRef<ISeekingPassThru> init;
        hr = inner->QueryInterface(IID_ISeekingPassThru, init.OutVoid());
        if (SUCCEEDED(hr)) hr = init->Init(FALSE, input_->AsPin());
        // An interface of the aggregate counts on the outer pin and points into the inner object,
        // so it has to go before inner->Release can destroy that object.
        init.Reset();
        if (FAILED(hr)) {
            inner->Release();
            return hr;
        }
        // Stored only once Init has succeeded; after a failure the next request starts again from
        // creation.
        passThru_ = inner;
    }
    return passThru_->QueryInterface(riid, ppv);
}

HRESULT TestOutputPin::TestType(const AM_MEDIA_TYPE* mt)
{
    for (const auto& [major, sub] : offered_)
        if (mt->majortype == major && mt->subtype == sub) return S_OK;
    return S_FALSE;
}

// Types come in the order of offered_, so entry 0 is the first choice. The end is reported by a
// success code, which SUCCEEDED does not tell apart from a proposal.
HRESULT TestOutputPin::ProposeType(int index, framework::MediaTypeRecord* mt)
{
    if (index < 0 || index >= int(offered_.size())) return VFW_S_NO_MORE_ITEMS;
    AM_MEDIA_TYPE type = MakeTestType(offered_[index].first, offered_[index].second);
    mt->CopyFrom(type);
    return S_OK;
}

// Overrides the requested count and size with one buffer of 1024 bytes but keeps a requested
// alignment: 16 stays 16, while 0 becomes 1.
HRESULT TestOutputPin::SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = 1;
    request->cbBuffer = 1024;
    if (request->cbAlign < 1) request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

// --- The pass-through's pins --------------------------------------------------------------

PassInputPin::PassInputPin(TestFilter* filter) : TestInputPin(filter, u"In", GUID_NULL) {}

// Replaces the behaviour and major type checks of TestInputPin: only the peer of pin 1, the
// output, has a say.
HRESULT PassInputPin::TestType(const AM_MEDIA_TYPE* mt)
{
    return PeerAccepts(owner_->PinAt(1), mt);
}

HRESULT PassInputPin::EnumMediaTypes(IEnumMediaTypes** out)
{
    return PeerTypes(owner_->PinAt(1), out);
}

HRESULT PassInputPin::FinishConnection(IPin* peer)
{
    HRESULT hr = TestInputPin::FinishConnection(peer);
    framework::PinBase* output = owner_->PinAt(1);
    // Equal types end the exchange; without this test the two pins could keep reconnecting each
    // other. If the input has just settled on A2 while the output still holds A1, the output is
    // asked to reconnect with A2.
    if (FAILED(hr) || !output->IsConnected() || output->MediaType().Equals(MediaType())) return hr;
    return ReconnectThroughGraph(owner_, output->AsPin(), &MediaType());
}

// The offered list stays empty because the overrides here take types from the input's peer. The
// base gets input as well, since its seeking passes through it.
PassOutputPin::PassOutputPin(TestFilter* filter, framework::PinBase* input)
    : TestOutputPin(filter, u"Out", {}, input), input_(input)
{
}

// The input side has to be connected first, because this pin's types come from there.
HRESULT PassOutputPin::TestPeer(IPin* peer)
{
    return input_->IsConnected() ? TestOutputPin::TestPeer(peer) : E_UNEXPECTED;
}

HRESULT PassOutputPin::TestType(const AM_MEDIA_TYPE* mt)
{
    return PeerAccepts(input_, mt);
}

HRESULT PassOutputPin::EnumMediaTypes(IEnumMediaTypes** out)
{
    return PeerTypes(input_, out);
}

// Mirror of PassInputPin::FinishConnection: a downstream peer that settles on another type than
// the input's makes the input reconnect with it.
HRESULT PassOutputPin::FinishConnection(IPin* peer)
{
    HRESULT hr = TestOutputPin::FinishConnection(peer);
    if (FAILED(hr) || !input_->IsConnected() || input_->MediaType().Equals(MediaType())) return hr;
    return ReconnectThroughGraph(owner_, input_->AsPin(), &MediaType());
}

} // namespace graphtest
