/*
 * Keeps a set of filters, connects and disconnects their pins, and turns files into rendered
 * chains of filters. Calls that change filters or connections take the operation lock with an
 * OperationGuard, check pins and run state, then act on the pins themselves or hand the search to
 * a GraphBuilder made for that one call. The methods ending in Locked expect the guard to be held
 * already, so that RenderFile and AddSourceFilter can combine them. Filters are looked up in
 * filters_ by identity, while control_ holds the run state and the clock. The last Release
 * unpublishes the graph, takes it apart and deletes it.
 */
#include "dshow/filter_graph.h"

#include <new>

#include <platform/files.h>

#include "com/builtin_classes.h"
#include "dshow/filter_mapper.h"
#include "dshow/graph_builder.h"
#include "dshow/graph_enum_filters.h"
#include "dshow/graph_file_source.h"
#include "dshow/graph_order.h"
#include "dshow/graph_publisher.h"
#include "dshow/graph_pins.h"
#include "dshow/media_type_copy.h"

namespace platform::dshow {
namespace {

const com::BuiltinClassRegistrar kRegistrar(CLSID_FilterGraph, &FilterGraph::Create);

} // namespace

// --- Object ------------------------------------------------------------------------------

HRESULT FilterGraph::Create(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The graph cannot be an inner object; it is itself the outer object of the mapper made in the
    // constructor.
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* graph = new (std::nothrow) FilterGraph;
    if (!graph) return E_OUTOFMEMORY;
    // This reference keeps the graph alive through Publish and QueryInterface. If riid is not
    // supported, the Release below is the creator's only reference going away, and the graph ends
    // by the normal shutdown path.
    graph->AddRef();
    GraphPublisher::Publish(graph);
    HRESULT hr = graph->QueryInterface(riid, ppv);
    graph->Release();
    return hr;
}

// The helpers receive a reference to a graph that is still being built, and operationLock_ is
// initialised only in the body. Their constructors must therefore do no more than keep the
// reference.
FilterGraph::FilterGraph() : events_(*this), control_(*this), seeking_(*this), videoWindow_(*this), stats_(*this)
{
    InitializeCriticalSection(&operationLock_);
    // The mapper, aggregated: its IFilterMapper answers for the graph. Without
    // it the graph still works, only intelligent connect finds no filters.
    (void)FilterMapper::Create(static_cast<IFilterGraph2*>(this), IID_IUnknown,
                               reinterpret_cast<void**>(&mapper_));
}

FilterGraph::~FilterGraph()
{
    // This is the mapper's inner IUnknown, owned by the graph since construction; it is null when
    // the mapper could not be created.
    if (mapper_) mapper_->Release();
    DeleteCriticalSection(&operationLock_);
}

HRESULT FilterGraph::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Stays null for an unknown interface, and also for IVideoWindow while videoWindow_ is not
    // available. The mapper branch returns directly, because the mapper's own QueryInterface fills
    // *ppv and takes the reference.
    IUnknown* itf = nullptr;
    // COM compares objects by their IUnknown pointer, so this must be the same base on each call.
    // It is also the pointer given to the mapper as its outer object.
    if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder ||
        riid == IID_IFilterGraph2)
        itf = static_cast<IFilterGraph2*>(this);
    else if (riid == IID_IMediaControl)
        itf = &control_;
    else if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx)
        itf = static_cast<IMediaEventEx*>(&events_);
    else if (riid == IID_IMediaEventSink)
        itf = static_cast<IMediaEventSink*>(&events_);
    else if (riid == IID_IMediaSeeking)
        itf = &seeking_;
    else if (riid == IID_IVideoWindow && videoWindow_.Available())
        itf = &videoWindow_;
    else if (riid == IID_IAMStats)
        itf = &stats_;
    else if (riid == IID_IFilterMapper && mapper_)
        return mapper_->QueryInterface(riid, ppv);
    if (!itf) return E_NOINTERFACE;
    itf->AddRef();
    *ppv = itf;
    return S_OK;
}

ULONG FilterGraph::AddRef()
{
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The final Release shuts the graph down on the releasing thread.
ULONG FilterGraph::Release()
{
    // The release half publishes this thread's writes to the thread that drops the last reference;
    // the acquire half lets that thread see them before it takes the graph apart.
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        // Filters may take and drop references on the graph while it lets
        // them go; a count held above zero keeps that from deleting it twice.
        refs_.store(1, std::memory_order_relaxed);
        // Unpublished first: no client's request runs on a graph shutting down.
        if (GraphPublisher::Unpublish(this)) FinishRelease();
    }
    // A local copy, since the graph may already be deleted here. When Unpublish answers false,
    // this method does not destroy it.
    return left;
}

void FilterGraph::FinishRelease()
{
    // The guard inside Shutdown has to be gone before the destructor deletes the critical section,
    // so the delete cannot move into Shutdown.
    Shutdown();
    delete this;
}

void FilterGraph::Shutdown()
{
    OperationGuard guard(*this);
    control_.Shutdown();
    // The references in this vector keep the filters alive until the end of the function, after
    // they have left the graph's list. All pins are disconnected in a first pass, so no filter
    // leaves the graph while another is still connected to it.
    std::vector<ComRef<IBaseFilter>> all = filters_.TakeAll();
    for (const ComRef<IBaseFilter>& f : all)
        for (const ComRef<IPin>& pin : PinsOf(f.get()))
            (void)DisconnectBoth(pin.get());
    for (const ComRef<IBaseFilter>& f : all) {
        f->SetSyncSource(nullptr); // a renderer that is the clock would otherwise hold itself
        f->JoinFilterGraph(nullptr, nullptr);
    }
}

// --- Checks ------------------------------------------------------------------------------

bool FilterGraph::Owns(IPin* pin) const
{
    // The owner is looked up by identity, because one filter can be reached through different
    // interface pointers.
    ComRef<IBaseFilter> owner = OwnerOf(pin);
    return owner && filters_.Contains(IdentityOf(owner.get()));
}

HRESULT FilterGraph::CheckPin(IPin* pin) const
{
    if (!pin) return E_POINTER;
    return Owns(pin) ? S_OK : VFW_E_NOT_IN_GRAPH;
}

HRESULT FilterGraph::CheckStopped() const
{
    return control_.State() == State_Stopped ? S_OK : VFW_E_NOT_STOPPED;
}

// Checks everything a new connection needs; the order decides which error wins. Two pins passed
// the wrong way round give VFW_E_INVALID_DIRECTION even if they are connected, and a connected pin
// in a running graph gives VFW_E_ALREADY_CONNECTED, not VFW_E_NOT_STOPPED.
HRESULT FilterGraph::CheckPair(IPin* out, IPin* in) const
{
    if (!out || !in) return E_POINTER;
    HRESULT hr = CheckPin(out);
    if (SUCCEEDED(hr)) hr = CheckPin(in);
    if (FAILED(hr)) return hr;
    PIN_DIRECTION outDir, inDir;
    if (!DirectionOf(out, outDir) || !DirectionOf(in, inDir)) return E_FAIL;
    if (outDir != PINDIR_OUTPUT || inDir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    if (IsConnected(out) || IsConnected(in)) return VFW_E_ALREADY_CONNECTED;
    return CheckStopped();
}

// --- Filters -----------------------------------------------------------------------------

HRESULT FilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName)
{
    if (!pFilter) return E_POINTER;
    OperationGuard guard(*this);
    return AddFilterLocked(pFilter, pName);
}

HRESULT FilterGraph::AddFilterLocked(IBaseFilter* filter, LPCWSTR name)
{
    IUnknown* identity = IdentityOf(filter);
    if (!identity) return E_NOINTERFACE;
    // An empty name counts as no name. The list may store something other than the wanted name,
    // which is why the filter is told the stored one below.
    const std::u16string wanted = name && *name ? std::u16string(name) : DefaultFilterName(filter);
    // The registry is asked only when the filter does not say so itself.
    const bool registeredRenderer = !dshow::IsRenderer(filter, false) && RegisteredAsRenderer(filter);
    std::u16string stored;
    HRESULT hr = filters_.Add(filter, identity, wanted, registeredRenderer, stored);
    if (FAILED(hr)) return hr;
    // The filter is listed before it joins, so the graph already knows it if it calls back from
    // here. A refused join takes the entry out again.
    HRESULT joined = filter->JoinFilterGraph(this, stored.c_str());
    if (FAILED(joined)) {
        filters_.Remove(identity);
        return joined;
    }
    // The result of Add, not of the join, so that a success code other than S_OK reaches the
    // caller.
    return hr;
}

bool FilterGraph::IsRenderer(IBaseFilter* filter) const
{
    // Uses the registry's answer remembered when the filter was added, instead of asking the
    // registry again.
    return dshow::IsRenderer(filter, filters_.RegisteredAsRenderer(IdentityOf(filter)));
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* pFilter)
{
    if (!pFilter) return E_POINTER;
    OperationGuard guard(*this);
    return RemoveFilterLocked(pFilter);
}

// The list may hold the last reference besides the caller's, so the caller must keep its own until
// this returns. An unknown filter answers VFW_E_NOT_FOUND whatever the run state.
HRESULT FilterGraph::RemoveFilterLocked(IBaseFilter* filter)
{
    IUnknown* identity = IdentityOf(filter);
    if (!filters_.Contains(identity)) return VFW_E_NOT_FOUND;
    HRESULT hr = CheckStopped();
    if (FAILED(hr)) return hr;
    for (const ComRef<IPin>& pin : PinsOf(filter))
        (void)DisconnectBoth(pin.get());
    filter->SetSyncSource(nullptr);
    control_.ForgetFilter(identity);
    filter->JoinFilterGraph(nullptr, nullptr);
    filters_.Remove(identity); // the list's reference goes here
    return S_OK;
}

HRESULT FilterGraph::EnumFilters(IEnumFilters** ppEnum)
{
    return GraphFilterEnumerator::Create(static_cast<IFilterGraph2*>(this), filters_, ppEnum);
}

HRESULT FilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter)
{
    if (!ppFilter) return E_POINTER;
    *ppFilter = nullptr;
    if (!pName) return E_POINTER;
    // Needs no operation lock, so a lookup does not wait for a long connect or render. The
    // reference found passes to the caller.
    ComRef<IBaseFilter> found = filters_.FindByName(pName);
    if (!found) return VFW_E_NOT_FOUND;
    *ppFilter = found.Detach();
    return S_OK;
}

// --- Connections -------------------------------------------------------------------------

HRESULT FilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt)
{
    OperationGuard guard(*this);
    return ConnectDirectLocked(ppinOut, ppinIn, pmt);
}

HRESULT FilterGraph::ConnectDirectLocked(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt)
{
    HRESULT hr = CheckPair(out, in);
    if (FAILED(hr)) return hr;
    // A loop would leave the state changes no downstream end to start from.
    ComRef<IBaseFilter> upstream = OwnerOf(out), downstream = OwnerOf(in);
    // Searches from the new downstream filter for the upstream one. With A already feeding B,
    // connecting B's output to A's input makes A the downstream filter; A reaches B, so the
    // connection is refused.
    if (Reaches(downstream.get(), IdentityOf(upstream.get()))) return VFW_E_CIRCULAR_GRAPH;
    hr = out->Connect(in, mt);
    NoteConnectionChange();
    return hr;
}

HRESULT FilterGraph::Disconnect(IPin* ppin)
{
    OperationGuard guard(*this);
    HRESULT hr = CheckPin(ppin);
    if (SUCCEEDED(hr)) hr = CheckStopped();
    if (FAILED(hr)) return hr;
    // Breaks this end only; the caller must disconnect the other pin with a call of its own.
    hr = ppin->Disconnect();
    NoteConnectionChange();
    return hr;
}

HRESULT FilterGraph::Reconnect(IPin* ppin)
{
    return ReconnectEx(ppin, nullptr);
}

HRESULT FilterGraph::ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt)
{
    if (!ppin) return E_POINTER;
    // Asked before the lock: a filter's own thread that asks while the graph
    // changes state gets its answer at once instead of waiting for the change.
    if (FAILED(CheckStopped())) return VFW_E_NOT_STOPPED;
    OperationGuard guard(*this);
    // The state is checked again because it may have changed while this thread waited for the
    // lock.
    HRESULT hr = CheckPin(ppin);
    if (SUCCEEDED(hr)) hr = CheckStopped();
    if (FAILED(hr)) return hr;
    // Holds the other pin across the disconnect, when the connection itself no longer does.
    ComRef<IPin> peer = PeerOf(ppin);
    PIN_DIRECTION direction;
    if (!peer) return VFW_E_NOT_CONNECTED;
    if (!DirectionOf(ppin, direction)) return E_FAIL;
    // The caller may name either end, but Connect is called on the output pin with the input pin
    // as its argument.
    IPin* out = direction == PINDIR_OUTPUT ? ppin : peer.get();
    IPin* in = direction == PINDIR_OUTPUT ? peer.get() : ppin;
    // The type in use, to put the connection back when the new one fails.
    AM_MEDIA_TYPE old{};
    const bool haveOld = SUCCEEDED(out->ConnectionMediaType(&old));
    (void)DisconnectBoth(out);
    hr = out->Connect(in, pmt);
    // hr keeps the failure of the new connection even when the old one is restored, so the caller
    // learns that the requested type was not taken.
    if (FAILED(hr) && haveOld) (void)out->Connect(in, &old);
    NoteConnectionChange();
    FreeMediaTypeContents(old);
    return hr;
}

HRESULT FilterGraph::SetDefaultSyncSource()
{
    OperationGuard guard(*this);
    HRESULT hr = CheckStopped();
    return FAILED(hr) ? hr : control_.ChooseClock();
}

// --- Intelligent connect -------------------------------------------------------------------

HRESULT FilterGraph::Connect(IPin* ppinOut, IPin* ppinIn)
{
    OperationGuard guard(*this);
    // Cleared only once the lock is held, so an Abort meant for the operation this call waited for
    // does not stop this one.
    abort_.store(false, std::memory_order_release);
    HRESULT hr = CheckPair(ppinOut, ppinIn);
    if (FAILED(hr)) return hr;
    GraphBuilder builder(*this);
    return builder.Connect(ppinOut, ppinIn);
}

HRESULT FilterGraph::Render(IPin* ppinOut)
{
    return RenderPin(ppinOut, false);
}

HRESULT FilterGraph::RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext)
{
    // Any other bit is refused: the flag is 1, so dwFlags of 3 leaves 2 after the mask and fails.
    if (dwFlags & ~AM_RENDEREX_RENDERTOEXISTINGRENDERERS) return E_INVALIDARG;
    if (pvContext) return E_INVALIDARG; // reserved
    return RenderPin(pPinOut, (dwFlags & AM_RENDEREX_RENDERTOEXISTINGRENDERERS) != 0);
}

// Shared by Render and RenderEx. It makes the checks of CheckPair for a single output pin, as the
// builder has yet to find the other end.
HRESULT FilterGraph::RenderPin(IPin* out, bool existingRenderersOnly)
{
    OperationGuard guard(*this);
    abort_.store(false, std::memory_order_release);
    HRESULT hr = CheckPin(out);
    if (FAILED(hr)) return hr;
    PIN_DIRECTION direction;
    if (!DirectionOf(out, direction)) return E_FAIL;
    if (direction != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    if (IsConnected(out)) return VFW_E_ALREADY_CONNECTED;
    if (FAILED(hr = CheckStopped())) return hr;
    GraphBuilder builder(*this);
    return builder.Render(out, existingRenderersOnly);
}

HRESULT FilterGraph::RenderFile(LPCWSTR lpcwstrFile, LPCWSTR)
{
    if (!lpcwstrFile) return E_POINTER;
    OperationGuard guard(*this);
    abort_.store(false, std::memory_order_release);
    HRESULT hr = CheckStopped();
    if (FAILED(hr)) return hr;
    StatTimer timer(stats_, u"RenderFile");
    ComRef<IBaseFilter> source;
    if (FAILED(hr = OpenFileSource(lpcwstrFile, source))) return hr;
    // The source is named after the file path. From here on a failure has to remove it from the
    // graph again.
    if (FAILED(hr = AddFilterLocked(source.get(), lpcwstrFile))) return hr;
    GraphBuilder builder(*this);
    hr = builder.RenderOutputs(source.get());
    // Nothing rendered: the source goes again, so a failure leaves nothing behind.
    if (FAILED(hr)) (void)RemoveFilterLocked(source.get());
    return hr;
}

HRESULT FilterGraph::AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                     IBaseFilter** ppFilter)
{
    if (!ppFilter) return E_POINTER;
    *ppFilter = nullptr;
    if (!lpcwstrFileName) return E_POINTER;
    OperationGuard guard(*this);
    ComRef<IBaseFilter> source;
    HRESULT hr = OpenFileSource(lpcwstrFileName, source);
    if (FAILED(hr)) return hr;
    const bool named = lpcwstrFilterName && *lpcwstrFilterName;
    // Unlike RenderFile, this method does not ask for a stopped graph itself, and it leaves the
    // source's outputs unconnected.
    hr = AddFilterLocked(source.get(), named ? lpcwstrFilterName : lpcwstrFileName);
    if (FAILED(hr)) return hr;
    *ppFilter = source.Detach();
    return hr;
}

HRESULT FilterGraph::AddSourceFilterForMoniker(IMoniker*, IBindCtx*, LPCWSTR, IBaseFilter** ppFilter)
{
    if (ppFilter) *ppFilter = nullptr;
    return E_NOTIMPL;
}

// --- Log and abort -------------------------------------------------------------------------

HRESULT FilterGraph::SetLogFile(DWORD_PTR hFile)
{
    // Only the handle's value is kept and nothing here closes it. Zero turns logging off, so set
    // it before closing the file.
    logFile_.store(hFile, std::memory_order_release);
    return S_OK;
}

void FilterGraph::Log(const std::string& line) const
{
    HANDLE file = reinterpret_cast<HANDLE>(logFile_.load(std::memory_order_acquire));
    if (!file) return;
    // The line and its ending go out in one write, so lines logged by different threads are not
    // split between the two.
    const std::string text = line + "\r\n";
    DWORD written = 0;
    (void)WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
}

HRESULT FilterGraph::Abort()
{
    // Takes no operation lock, since the operation to be stopped is holding it. The flag stays set
    // until the next Connect, Render or RenderFile clears it.
    abort_.store(true, std::memory_order_release);
    return S_OK;
}

HRESULT FilterGraph::ShouldOperationContinue()
{
    return Aborted() ? S_FALSE : S_OK;
}

} // namespace platform::dshow
