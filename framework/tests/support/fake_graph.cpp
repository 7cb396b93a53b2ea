/*
 * Joins filters, connects pins and remakes connections for the tests, and keeps the events it is
 * sent. A reconnection request goes straight to Redo or, with deferReconnect set, through Schedule
 * into a queue that ConnectDirect empties after its own Connect. The lock covers the event list
 * alone, so connection calls belong on one thread.
 */
#include "fake_graph.h"

#include <framework/com_ref.h>
#include <framework/media_type_record.h>

namespace framework::testing {

std::vector<GraphEvent> FakeGraph::Events()
{
    std::lock_guard<std::mutex> guard(eventsLock_);
    return events_;
}

int FakeGraph::CountEvents(LONG code)
{
    std::lock_guard<std::mutex> guard(eventsLock_);
    int n = 0;
    for (const GraphEvent& e : events_) n += e.code == code;
    return n;
}

HRESULT FakeGraph::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Both base interfaces carry an IUnknown; answering through IFilterGraph2 each time keeps the
    // object's COM identity the same.
    if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder)
        *ppv = static_cast<IFilterGraph2*>(this);
    else if (riid == IID_IFilterGraph2 && offerGraph2)
        *ppv = static_cast<IFilterGraph2*>(this);
    else if (riid == IID_IMediaEventSink)
        *ppv = static_cast<IMediaEventSink*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT FakeGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) { return filter->JoinFilterGraph(this, name); }

HRESULT FakeGraph::RemoveFilter(IBaseFilter* filter) { return filter->JoinFilterGraph(nullptr, nullptr); }

HRESULT FakeGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt)
{
    HRESULT hr = out->Connect(in, mt);
    // Runs even if Connect failed; the outcome of queued reconnections does not change hr.
    RunPending();
    return hr;
}

HRESULT FakeGraph::Reconnect(IPin* pin)
{
    ++reconnects;
    return deferReconnect ? Schedule(pin, nullptr) : Redo(pin, nullptr);
}

HRESULT FakeGraph::ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* mt)
{
    ++reconnectsEx;
    return deferReconnect ? Schedule(pin, mt) : Redo(pin, mt);
}

HRESULT FakeGraph::Schedule(IPin* pin, const AM_MEDIA_TYPE* mt)
{
    Pending p{pin, nullptr};
    // The type is copied because the caller's block may be gone when the queue runs.
    if (mt) {
        p.type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        CopyMediaType(*p.type, *mt);
    }
    // Released in RunPending once the pin has been reconnected.
    pin->AddRef();
    pending_.push_back(p);
    return S_OK;
}

void FakeGraph::RunPending()
{
    while (!pending_.empty()) {
        Pending p = pending_.front();
        // Taken out before Redo, which can lead to another request and so append to the queue; the
        // loop then handles that one too.
        pending_.erase(pending_.begin());
        Redo(p.pin, p.type);
        p.pin->Release();
        FreeAllocatedType(p.type);
    }
}

// Breaks the connection of pin and makes it again, as the graph manager does.
HRESULT FakeGraph::Redo(IPin* pin, const AM_MEDIA_TYPE* mt)
{
    ComRef<IPin> peer;
    HRESULT hr = pin->ConnectedTo(peer.Out());
    // An unconnected pin ends here with the pin's own answer, and nothing is disconnected.
    if (hr != S_OK) return hr;
    PIN_DIRECTION direction;
    pin->QueryDirection(&direction);
    IPin* out = direction == PINDIR_OUTPUT ? pin : peer.get();
    IPin* in = direction == PINDIR_OUTPUT ? peer.get() : pin;
    // Both ends must be free before Connect, which is made on the output pin whichever end was
    // passed in.
    out->Disconnect();
    in->Disconnect();
    return out->Connect(in, mt);
}

HRESULT FakeGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    std::lock_guard<std::mutex> guard(eventsLock_);
    events_.push_back({code, param1, param2});
    return S_OK;
}

}  // namespace framework::testing
