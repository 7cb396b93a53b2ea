// Private helpers of the editing library: object creation and the pin
// look-up, with the same steps as the viewer's graph control (CreateComObject,
// FindUnconnectedPin), which lives in the program and cannot be linked here.
#pragma once

#include <platform/dshow.h>

namespace corvane::detail {

// Creates clsid and asks it for iid; for a context with the local or remote
// server bit the object is created as IUnknown and run (OleRun) first. *out is
// null on failure.
HRESULT CreateRunningObject(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

// The first pin of filter, in its enumeration order, with the direction that
// is not connected: S_OK with a reference in *pin, or E_INVALIDARG.
HRESULT FirstFreePin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin);

} // namespace corvane::detail
