// IPin and IQualityControl of PinBase, apart from the connection negotiation
// (pin_connection.cpp).
#include <framework/pin_base.h>

#include <framework/filter_base.h>
#include <framework/media_type_enumerator.h>

namespace framework {

// Keeps the state of one pin, such as its peer, media type and segment, and answers the IPin and
// IQualityControl calls about it. The negotiation calls the virtual steps TestPeer, TestType,
// AdoptType and FinishConnection in that order, with ReleasePeer as the undo step; derived pins
// override them to add their own conditions. connected_ owns one reference to the peer, taken by
// SetPeer and given back by DropPeer. The lock is borrowed, and references to the pin are counted
// on its filter.
PinBase::PinBase(FilterBase* filter, CriticalSection* lock, const WCHAR* name, PIN_DIRECTION direction)
    : ComObjectBase(nullptr), direction_(direction), lock_(lock), filter_(filter)
{
    name_.Assign(name);
}

PinBase::~PinBase()
{
    // A filter destroyed while connected still owns its peer reference.
    if (IPin* peer = connected_.exchange(nullptr)) peer->Release();
}

HRESULT PinBase::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IPin) return ReturnInterface(static_cast<IPin*>(this), ppv);
    if (riid == IID_IQualityControl) return ReturnInterface(static_cast<IQualityControl*>(this), ppv);
    return ComObjectBase::InnerQueryInterface(riid, ppv);
}

// A pin lives exactly as long as its filter.
ULONG PinBase::InnerAddRef() { return filter_->AsBaseFilter()->AddRef(); }
ULONG PinBase::InnerRelease() { return filter_->AsBaseFilter()->Release(); }

LONG PinBase::TypeListVersion() { return typeListVersion_; }
HRESULT PinBase::Activate() { return S_OK; }

HRESULT PinBase::Deactivate()
{
    SetRuntimeError(false);
    return S_OK;
}

HRESULT PinBase::StartRunning(REFERENCE_TIME) { return S_OK; }

HRESULT PinBase::AdoptType(const AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    mediaType_.AssignFrom(*mt);
    return S_OK;
}

HRESULT PinBase::TestPeer(IPin* peer)
{
    PIN_DIRECTION peerDirection;
    HRESULT hr = peer->QueryDirection(&peerDirection);
    if (FAILED(hr)) return hr;
    // An output pin meeting another output pin is refused, and likewise two inputs.
    return peerDirection == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT PinBase::ReleasePeer() { return S_OK; }
HRESULT PinBase::FinishConnection(IPin*) { return S_OK; }

void PinBase::SetPeer(IPin* peer)
{
    // Taken before the old peer is released, so setting the same peer again cannot drop its count
    // to zero in between.
    peer->AddRef();
    if (IPin* old = connected_.exchange(peer, std::memory_order_acq_rel)) old->Release();
}

void PinBase::DropPeer()
{
    if (IPin* old = connected_.exchange(nullptr, std::memory_order_acq_rel)) old->Release();
}

HRESULT PinBase::Disconnect()
{
    LockGuard guard(lock_);
    if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
    // Not being connected is no error: S_FALSE still passes a SUCCEEDED test.
    if (!IsConnected()) return S_FALSE;
    // Runs while the peer is still set, so an override can reach it. Only this side is undone
    // here; the peer needs a Disconnect call of its own.
    ReleasePeer();
    DropPeer();
    return S_OK;
}

HRESULT PinBase::ConnectedTo(IPin** pin)
{
    if (!pin) return E_POINTER;
    IPin* peer = ConnectedPin();
    *pin = peer;
    if (!peer) return VFW_E_NOT_CONNECTED;
    peer->AddRef();
    return S_OK;
}

HRESULT PinBase::ConnectionMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    LockGuard guard(lock_);
    if (IsConnected()) {
        CopyMediaType(*mt, mediaType_);
        return S_OK;
    }
    ResetMediaType(*mt);
    return VFW_E_NOT_CONNECTED;
}

HRESULT PinBase::QueryPinInfo(PIN_INFO* info)
{
    if (!info) return E_POINTER;
    info->pFilter = filter_->AsBaseFilter();
    // This reference passes to the caller, who must release info->pFilter.
    info->pFilter->AddRef();
    CopyWideBounded(info->achName, name_.get(), MAX_PIN_NAME);
    info->dir = direction_;
    return S_OK;
}

HRESULT PinBase::QueryDirection(PIN_DIRECTION* direction)
{
    if (!direction) return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT PinBase::QueryId(LPWSTR* id) { return DuplicateTaskString(name_.get(), id); }

HRESULT PinBase::QueryAccept(const AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    HRESULT hr = TestType(mt);
    // A refusal is an answer and not an error, so failures become S_FALSE. Callers have to compare
    // with S_OK, since SUCCEEDED would take a refusal for a yes.
    return FAILED(hr) ? S_FALSE : hr;
}

HRESULT PinBase::EnumMediaTypes(IEnumMediaTypes** out)
{
    if (!out) return E_POINTER;
    return MediaTypeEnumerator::Create(this, out);
}

// By the IPin contract E_NOTIMPL says that every input pin is connected to every output pin inside
// the filter.
HRESULT PinBase::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
// This and the two flush calls belong to pins that receive a stream; a pin that does has to
// override them.
HRESULT PinBase::EndOfStream() { return E_UNEXPECTED; }
HRESULT PinBase::BeginFlush() { return E_UNEXPECTED; }
HRESULT PinBase::EndFlush() { return E_UNEXPECTED; }

HRESULT PinBase::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    segmentStart_ = start;
    segmentStop_ = stop;
    segmentRate_ = rate;
    return S_OK;
}

HRESULT PinBase::Notify(IBaseFilter* sender, Quality) { return sender ? S_OK : E_POINTER; }

HRESULT PinBase::SetSink(IQualityControl* sink)
{
    LockGuard guard(lock_);
    // No reference is taken, so the sink must outlive its use here or be replaced first.
    qualitySink_.store(sink, std::memory_order_release);
    return S_OK;
}

}  // namespace framework
