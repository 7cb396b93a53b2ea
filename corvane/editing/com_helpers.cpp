/*
 * Creates COM objects and answers questions about filters, pins and connections. Both public pin
 * look-ups share one enumeration loop and differ only in the connected flag. Output pointers are
 * cleared before the work starts, so a failed call leaves null behind, and the name readers
 * dispose of the interface references that the platform's info structures bring along.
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
        // The end of the enumeration is the not-found case and gives the same E_INVALIDARG as a
        // null filter.
        if (pins->Next(1, pin.Out(), nullptr) != S_OK || !pin) return E_INVALIDARG;
        ComPtr<IPin> peer;
        // Any result but S_OK counts as unconnected. With connected false, VFW_E_NOT_CONNECTED
        // gives false != false, so the pin stays a candidate.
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
    // kAllContexts contains both server bits, so it takes the longer path below.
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

HRESULT FindUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin)
{
    return FindPin(filter, direction, false, pin);
}

HRESULT FindConnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin)
{
    return FindPin(filter, direction, true, pin);
}

HRESULT ConnectionAllocator(IPin* pin, IMemAllocator** allocator)
{
    if (!allocator) return E_POINTER;
    *allocator = nullptr;
    if (!pin) return E_POINTER;
    ComPtr<IPin> peer;
    if (pin->ConnectedTo(peer.Out()) != S_OK || !peer) return VFW_E_NOT_CONNECTED;
    PIN_DIRECTION direction = PINDIR_INPUT;
    if (FAILED(pin->QueryDirection(&direction))) return E_UNEXPECTED;
    // A borrowed pointer: when pin is the output end, peer keeps the input pin alive until return.
    IPin* input = direction == PINDIR_INPUT ? pin : peer.get();
    ComPtr<IMemInputPin> memory;
    if (FAILED(input->QueryInterface(IID_IMemInputPin, memory.OutVoid())) || !memory)
        return E_NOINTERFACE;
    const HRESULT hr = memory->GetAllocator(allocator);
    // Success with a null allocator becomes E_UNEXPECTED, so callers may use *allocator after S_OK
    // unchecked.
    if (FAILED(hr) || !*allocator) {
        if (*allocator) (*allocator)->Release();
        *allocator = nullptr;
        return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    return S_OK;
}

std::u16string PinName(IPin* pin, IBaseFilter** owner)
{
    PIN_INFO info{};
    if (owner) *owner = nullptr;
    if (!pin || FAILED(pin->QueryPinInfo(&info))) return {};
    // QueryPinInfo adds a reference to pFilter; it must go to the caller or be released here, or
    // the filter leaks.
    if (owner)
        *owner = info.pFilter;
    else if (info.pFilter)
        info.pFilter->Release();
    info.achName[MAX_PIN_NAME - 1] = 0;
    return info.achName;
}

std::u16string FilterName(IBaseFilter* filter)
{
    FILTER_INFO info{};
    if (!filter || FAILED(filter->QueryFilterInfo(&info))) return {};
    if (info.pGraph) info.pGraph->Release();
    info.achName[MAX_FILTER_NAME - 1] = 0;
    return info.achName;
}

} // namespace corvane
