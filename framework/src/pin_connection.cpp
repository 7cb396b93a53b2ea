// The connection negotiation of PinBase: Connect and ReceiveConnection, with
// the choice of the media type.
#include <framework/filter_base.h>
#include <framework/pin_base.h>

namespace framework {
namespace {

// Refusals that say only "not this type"; a more specific failure is worth
// reporting instead.
bool IsGenericRefusal(HRESULT hr) { return hr == E_FAIL || hr == E_INVALIDARG || hr == VFW_E_TYPE_NOT_ACCEPTED; }

}  // namespace

HRESULT PinBase::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt)
{
    if (!receivePin) return E_POINTER;
    LockGuard guard(lock_);
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
    HRESULT hr = AgreeType(receivePin, mt);
    if (FAILED(hr)) {
        ReleasePeer();
        return hr;
    }
    return S_OK;
}

HRESULT PinBase::AgreeType(IPin* receivePin, const AM_MEDIA_TYPE* mt)
{
    if (mt && !IsPartialType(*mt)) return AttemptConnection(receivePin, mt);

    // The receiving pin's types first, then our own.
    HRESULT fallback = VFW_E_NO_ACCEPTABLE_TYPES;
    IEnumMediaTypes* types = nullptr;
    if (SUCCEEDED(receivePin->EnumMediaTypes(&types)) && types) {
        HRESULT hr = TryTypeList(receivePin, mt, types);
        types->Release();
        if (SUCCEEDED(hr)) return S_OK;
        if (!IsGenericRefusal(hr)) fallback = hr;
    }
    types = nullptr;
    if (FAILED(EnumMediaTypes(&types)) || !types) return fallback;
    HRESULT hr = TryTypeList(receivePin, mt, types);
    types->Release();
    if (SUCCEEDED(hr)) return S_OK;
    return IsGenericRefusal(hr) ? fallback : hr;
}

// S_OK once a type connected. Otherwise the first specific failure; a
// generic refusal (VFW_E_TYPE_NOT_ACCEPTED) when every type tried was refused
// only generically; VFW_E_NO_ACCEPTABLE_TYPES when no type was tried.
HRESULT PinBase::TryTypeList(IPin* receivePin, const AM_MEDIA_TYPE* pattern, IEnumMediaTypes* types)
{
    HRESULT hr = types->Reset();
    if (FAILED(hr)) return hr;
    HRESULT remembered = S_OK;
    bool refusedGenerically = false;
    for (;;) {
        AM_MEDIA_TYPE* type = nullptr;
        ULONG fetched = 0;
        hr = types->Next(1, &type, &fetched);
        if (hr != S_OK || fetched != 1 || !type) {
            if (fetched == 1) FreeAllocatedType(type);
            break;
        }
        hr = VFW_E_NO_ACCEPTABLE_TYPES;
        if (!pattern || MatchesPattern(*type, *pattern)) {
            hr = AttemptConnection(receivePin, type);
            if (FAILED(hr) && IsGenericRefusal(hr))
                refusedGenerically = true;
            else if (FAILED(hr) && remembered == S_OK)
                remembered = hr;
        }
        FreeAllocatedType(type);
        if (hr == S_OK) return S_OK;
    }
    if (remembered != S_OK) return remembered;
    return refusedGenerically ? VFW_E_TYPE_NOT_ACCEPTED : VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT PinBase::AttemptConnection(IPin* receivePin, const AM_MEDIA_TYPE* mt)
{
    HRESULT hr = TestPeer(receivePin);
    if (FAILED(hr)) {
        ReleasePeer();
        return hr;
    }
    hr = TestType(mt);
    if (hr != S_OK) {
        if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) hr = VFW_E_TYPE_NOT_ACCEPTED;
    } else {
        SetPeer(receivePin);
        AdoptType(mt);   // its result is not looked at, as on the device
        hr = receivePin->ReceiveConnection(AsPin(), mt);
        if (SUCCEEDED(hr)) {
            hr = FinishConnection(receivePin);
            if (SUCCEEDED(hr)) return hr;
            receivePin->Disconnect();
        }
    }
    ReleasePeer();
    DropPeer();
    return hr;
}

HRESULT PinBase::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt)
{
    if (!connector || !mt) return E_POINTER;
    LockGuard guard(lock_);
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
    HRESULT hr = TestPeer(connector);
    if (FAILED(hr)) {
        ReleasePeer();
        return hr;
    }
    hr = TestType(mt);
    if (hr != S_OK) {
        ReleasePeer();
        return FAILED(hr) && !(hr == E_FAIL || hr == E_INVALIDARG) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    SetPeer(connector);
    hr = AdoptType(mt);
    if (SUCCEEDED(hr)) hr = FinishConnection(connector);
    if (FAILED(hr)) {
        DropPeer();
        ReleasePeer();
        return hr;
    }
    return S_OK;
}

}  // namespace framework
