#include "graph_control.h"

namespace corvane {

namespace {

constexpr DWORD kAllContexts =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

template <class Method> HRESULT CallMediaControl(const GraphRef& graph, Method method)
{
    if (!graph) return E_NOINTERFACE;
    ComPtr<IMediaControl> control;
    if (FAILED(graph->QueryInterface(IID_IMediaControl, control.OutVoid())) || !control) return E_NOINTERFACE;
    return (control.get()->*method)();
}

HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION direction, bool connected, IPin** result)
{
    *result = nullptr;
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.Out())) || !pins) return E_INVALIDARG;
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Out(), nullptr) != S_OK || !pin) return E_INVALIDARG;
        ComPtr<IPin> peer;
        if ((pin->ConnectedTo(peer.Out()) == S_OK) != connected) continue;
        PIN_DIRECTION actual;
        if (FAILED(pin->QueryDirection(&actual)) || actual != direction) continue;
        *result = pin.get();
        (*result)->AddRef();
        return S_OK;
    }
}

} // namespace

HRESULT CreateComObject(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    if (auto* old = static_cast<IUnknown*>(*out)) old->Release();
    *out = nullptr;
    if (!(context & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)))
        return CoCreateInstance(clsid, outer, context, iid, out);

    ComPtr<IUnknown> object;
    HRESULT hr = CoCreateInstance(clsid, outer, context, IID_IUnknown, object.OutVoid());
    if (FAILED(hr)) return hr;
    hr = OleRun(object.get());
    if (SUCCEEDED(hr)) hr = object->QueryInterface(iid, out);
    if (FAILED(hr)) *out = nullptr;
    return hr;
}

HRESULT NewGraph(GraphRef& graph)
{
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

HRESULT FindUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin)
{
    if (!pin) return E_POINTER;
    return FindPin(filter, direction, false, pin);
}

HRESULT FindConnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin)
{
    if (!pin) return E_POINTER;
    return FindPin(filter, direction, true, pin);
}

} // namespace corvane
