#include "com_helpers.h"

#include "com_ptr.h"

namespace corvane::detail {

HRESULT CreateRunningObject(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(context & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)))
        return CoCreateInstance(clsid, outer, context, iid, out);
    ComPtr<IUnknown> unknown;
    HRESULT hr = CoCreateInstance(clsid, outer, context, IID_IUnknown, unknown.OutVoid());
    if (FAILED(hr)) return hr;
    hr = OleRun(unknown.get());
    if (SUCCEEDED(hr)) hr = unknown->QueryInterface(iid, out);
    if (FAILED(hr)) *out = nullptr;
    return hr;
}

HRESULT FirstFreePin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin)
{
    *pin = nullptr;
    ComPtr<IEnumPins> pins;
    if (!filter || filter->EnumPins(pins.Out()) != S_OK || !pins) return E_INVALIDARG;
    ComPtr<IPin> candidate;
    while (pins->Next(1, candidate.Out(), nullptr) == S_OK) {
        ComPtr<IPin> peer;
        if (candidate->ConnectedTo(peer.Out()) == S_OK) continue;
        PIN_DIRECTION dir;
        if (SUCCEEDED(candidate->QueryDirection(&dir)) && dir == direction) {
            *pin = candidate.get();
            (*pin)->AddRef();
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

} // namespace corvane::detail
