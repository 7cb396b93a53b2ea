/*
 * Drives a filter graph through COM interfaces queried from the builder on each call. Run, pause
 * and stop share one template that takes the IMediaControl method as a member pointer. Replacing a
 * graph first stops it and takes its video off the owner window, then drops the reference.
 */
#include "graph_control.h"

namespace corvane {

namespace {

template <class Method> HRESULT CallMediaControl(const GraphRef& graph, Method method)
{
    if (!graph) return E_NOINTERFACE;
    ComPtr<IMediaControl> control;
    if (FAILED(graph->QueryInterface(IID_IMediaControl, control.OutVoid())) || !control) return E_NOINTERFACE;
    return (control.get()->*method)();
}

} // namespace

HRESULT CreateComObject(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    // The slot must hold null or a live interface pointer on entry, since whatever is there gets
    // released.
    if (auto* old = static_cast<IUnknown*>(*out)) old->Release();
    *out = nullptr;
    return CreateRunningObject(clsid, outer, context, iid, out);
}

HRESULT NewGraph(GraphRef& graph)
{
    // Both calls query the old graph for interfaces, so they must come before Reset.
    if (graph) {
        StopGraph(graph);
        SetVideoOwner(graph, nullptr);
    }
    graph.Reset();
    return CreateComObject(CLSID_FilterGraph, nullptr, kAllContexts, IID_IGraphBuilder, graph.OutVoid());
}

HRESULT RunGraph(const GraphRef& graph) { return CallMediaControl(graph, &IMediaControl::Run); }
HRESULT PauseGraph(const GraphRef& graph) { return CallMediaControl(graph, &IMediaControl::Pause); }
HRESULT StopGraph(const GraphRef& graph) { return CallMediaControl(graph, &IMediaControl::Stop); }

FILTER_STATE GetGraphState(const GraphRef& graph)
{
    // Preset because the result of GetState is ignored.
    OAFilterState state = State_Stopped;
    if (!graph) return State_Stopped;
    ComPtr<IMediaControl> control;
    if (FAILED(graph->QueryInterface(IID_IMediaControl, control.OutVoid())) || !control) return State_Stopped;
    control->GetState(0, &state);  // intermediate and can't-cue answers still carry the state
    return static_cast<FILTER_STATE>(state);
}

HRESULT SetVideoOwner(const GraphRef& graph, HWND window)
{
    if (!graph) return S_FALSE;
    ComPtr<IVideoWindow> video;
    if (FAILED(graph->QueryInterface(IID_IVideoWindow, video.OutVoid())) || !video) return S_FALSE;
    // Hidden while the owner changes; with a null window it stays hidden.
    video->put_Visible(OAFALSE);
    video->put_Owner(reinterpret_cast<OAHWND>(window));
    if (window) {
        RECT client{};
        GetClientRect(window, &client);
        video->SetWindowPosition(client.left, client.top, client.right - client.left, client.bottom - client.top);
        video->put_Visible(OATRUE);
    }
    return S_OK;
}

} // namespace corvane
