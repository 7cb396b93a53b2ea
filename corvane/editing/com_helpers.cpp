/*
 * Creates COM objects, running those that may live in a server, and finds a filter's first pin by
 * direction and connection state. Both pin look-ups share FindPin and differ in the state they ask
 * for.
 */
#include <editing/com_helpers.h>

#include "com_ptr.h"

namespace corvane {

namespace {

HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION direction, bool connected, IPin** result)
{
    if (!result) return E_POINTER;
    *result = nullptr;
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.Out())) || !pins) return E_INVALIDARG;
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Out(), nullptr) != S_OK || !pin) return E_INVALIDARG;
        ComPtr<IPin> peer;
        // A pin counts as connected only if ConnectedTo gives S_OK; a failure counts as
        // unconnected. Looking for a free output among a connected output and a free one, the
        // first compares true with false and is skipped, the second matches.
        if ((pin->ConnectedTo(peer.Out()) == S_OK) != connected) continue;
        PIN_DIRECTION actual;
        if (FAILED(pin->QueryDirection(&actual)) || actual != direction) continue;
        *result = pin.get();
        (*result)->AddRef();
        return S_OK;
    }
}

} // namespace

HRESULT CreateRunningObject(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(context & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)))
        return CoCreateInstance(clsid, outer, context, iid, out);
    ComPtr<IUnknown> unknown;
    HRESULT hr = CoCreateInstance(clsid, outer, context, IID_IUnknown, unknown.OutVoid());
    if (FAILED(hr)) return hr;
    // The object has to be running before it is asked for iid, since a server's object may not
    // offer its interfaces until then.
    hr = OleRun(unknown.get());
    if (SUCCEEDED(hr)) hr = unknown->QueryInterface(iid, out);
    if (FAILED(hr)) *out = nullptr;
    return hr;
}

HRESULT FindUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin)
{
    return FindPin(filter, direction, false, pin);
}

HRESULT FindConnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin)
{
    return FindPin(filter, direction, true, pin);
}

} // namespace corvane
