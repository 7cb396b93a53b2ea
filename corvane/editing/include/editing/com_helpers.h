// Object creation and pin look-up shared by the editing library and the
// viewer's graph control (which builds CreateComObject on the first and
// re-exports the pin look-ups).
#pragma once

#include <platform/dshow.h>

#include <string>

namespace corvane {

// Every context bit: the viewer lets COM pick any server kind.
inline constexpr DWORD kAllContexts =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// Creates clsid and asks it for iid; for a context with the local or remote
// server bit the object is created as IUnknown and run (OleRun) first. *out is
// not read; it is null on failure.
HRESULT CreateRunningObject(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

// The first pin of filter, in its enumeration order, with the direction that
// is free (FindUnconnectedPin) or connected (FindConnectedPin). S_OK with a
// new reference in *pin, or E_INVALIDARG and no pin.
HRESULT FindUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin);
HRESULT FindConnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin);

// The allocator of the connection that pin is one end of: the one its input
// pin reports through IMemInputPin::GetAllocator. Asked only of a connected
// pin, since an unconnected input pin may make a new allocator for the
// question. S_OK with a new reference in *allocator; VFW_E_NOT_CONNECTED,
// E_NOINTERFACE (the input pin is not a memory input pin) or the pin's error,
// and a null *allocator, otherwise.
HRESULT ConnectionAllocator(IPin* pin, IMemAllocator** allocator);

// The pin's name (QueryPinInfo), empty when it does not answer; with owner,
// the pin's filter is handed over there (a new reference, or null).
std::u16string PinName(IPin* pin, IBaseFilter** owner = nullptr);
// The filter's name (QueryFilterInfo), empty for none or no answer.
std::u16string FilterName(IBaseFilter* filter);

} // namespace corvane
