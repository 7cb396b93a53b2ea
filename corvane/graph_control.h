// The viewer's hold on its one filter graph: creating the graph manager
// (at start-up and for "New"), running, pausing and stopping it, reading its
// state, and handing its video to a window. The pin look-ups that the view
// and the editing commands share come with it from the editing library.
//
// Every operation asks the held IGraphBuilder for the interface it needs and
// releases it before returning; nothing else is held between calls. A graph
// that failed to be created is an empty ComPtr, on which every operation does
// nothing. User-interface thread only.
#pragma once

#include "com_ptr.h"

#include <editing/com_helpers.h> // FindUnconnectedPin, FindConnectedPin
#include <platform/dshow.h>
#include <platform/winuser.h>

namespace corvane {

using GraphRef = ComPtr<IGraphBuilder>;

// Creates a COM object and asks it for iid. For a context with the local or
// remote server bits the object is created as IUnknown and run (OleRun)
// first. out is released first and stays empty on failure.
HRESULT CreateComObject(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

// Stops and detaches the old graph (if any), then creates a new graph manager
// into graph. Returns the creation's HRESULT.
HRESULT NewGraph(GraphRef& graph);

// IMediaControl Run / Pause / Stop; E_NOINTERFACE with no graph held.
HRESULT RunGraph(const GraphRef& graph);
HRESULT PauseGraph(const GraphRef& graph);
HRESULT StopGraph(const GraphRef& graph);
// The state the graph reports with a zero time-out; State_Stopped with no graph.
FILTER_STATE GetGraphState(const GraphRef& graph);

// Attaches the graph's video window to window, sized to its client area and
// shown; with no window detaches and hides it. S_FALSE when the graph has no
// IVideoWindow.
HRESULT SetVideoOwner(const GraphRef& graph, HWND window);

} // namespace corvane
