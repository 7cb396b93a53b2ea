/*
 * Searches depth first, with backtracking, for filters that join two pins or carry an output to a
 * renderer. Each step tries a connection, or adds a filter from the mapper's candidates and goes
 * on from its outputs. Successful connections and additions are journalled in connections_ and
 * added_; a branch that fails is rolled back to the Mark taken before it, and a top-level call
 * that fails rolls back the whole journal. E_ABORT passes straight up through the levels. The
 * steps use the graph's Locked methods, so the caller must hold the operation lock.
 */
#include "dshow/graph_builder.h"

#include <algorithm>

#include "dshow/filter_graph.h"
#include "dshow/graph_pins.h"
#include "kernel/text_convert.h"

namespace platform::dshow {
namespace {

std::string NameOf(IBaseFilter* filter)
{
    FILTER_INFO info{};
    if (!filter || FAILED(filter->QueryFilterInfo(&info))) return "?";
    // QueryFilterInfo hands out a counted graph pointer; kept, it would stop the graph from ever
    // being released. The pin's pFilter below is counted too and is given to owner to release.
    if (info.pGraph) info.pGraph->Release();
    info.achName[MAX_FILTER_NAME - 1] = 0;
    return ToUtf8(info.achName);
}

std::string Describe(IPin* pin)
{
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info))) return "?";
    ComRef<IBaseFilter> owner;
    if (info.pFilter) *owner.Out() = info.pFilter;
    info.achName[MAX_PIN_NAME - 1] = 0;
    return NameOf(owner.get()) + "." + ToUtf8(info.achName);
}

std::string Hex(HRESULT hr)
{
    static const char digits[] = "0123456789abcdef";
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4)
        text += digits[(DWORD(hr) >> shift) & 0xF];
    return text;
}

// Ends the search on success or abort. VFW_S_PARTIAL_RENDER is a success code, so a partial result
// is kept and no better candidate is looked for.
bool Stops(HRESULT hr)
{
    return SUCCEEDED(hr) || hr == E_ABORT;
}

} // namespace

// --- Top-level calls ----------------------------------------------------------------

HRESULT GraphBuilder::Connect(IPin* out, IPin* in)
{
    if (SUCCEEDED(ConnectDirect(out, in))) return S_OK;
    HRESULT hr = ConnectVia(out, in, kMaxChain);
    if (SUCCEEDED(hr)) return S_OK;
    // The empty mark takes back everything in the journal. This matters after E_ABORT, when the
    // inner levels return without undoing their own steps.
    Undo({0, 0});
    return hr == E_ABORT ? E_ABORT : VFW_E_CANNOT_CONNECT;
}

HRESULT GraphBuilder::Render(IPin* out, bool existingRenderersOnly)
{
    existingRenderersOnly_ = existingRenderersOnly;
    HRESULT hr = RenderPin(out, kMaxChain);
    if (SUCCEEDED(hr)) return hr;
    Undo({0, 0});
    return hr == E_ABORT ? E_ABORT : VFW_E_CANNOT_RENDER;
}

HRESULT GraphBuilder::RenderOutputs(IBaseFilter* filter)
{
    existingRenderersOnly_ = false;
    // With no free output there is nothing to render, which is a failure here, though Complete
    // takes the same finding as success.
    if (PinsOf(filter, PINDIR_OUTPUT, true).empty()) return VFW_E_CANNOT_RENDER;
    HRESULT hr = CompleteOutputs(filter, kMaxChain);
    if (SUCCEEDED(hr)) return hr;
    Undo({0, 0});
    return hr == E_ABORT ? E_ABORT : VFW_E_CANNOT_RENDER;
}

// --- Connect ---------------------------------------------------------------------------

HRESULT GraphBuilder::ConnectVia(IPin* out, IPin* in, int depth)
{
    // Each inserted filter uses up one level. At depth 1 a filter can still be inserted, but its
    // outputs can then reach the target only by a direct connection.
    if (depth <= 0) return VFW_E_CANNOT_CONNECT;
    // The list is held by reference while the recursion may append more lists, so candidates_ has
    // to leave its elements in place when it grows.
    for (const Candidate& candidate : CandidatesFor(out, true)) {
        if (graph_.Aborted()) return E_ABORT;
        if (InChain(candidate.clsid)) continue;
        const Mark mark = Here();
        ComRef<IBaseFilter> filter;
        // A candidate may have been added before its connection failed, so the undo is needed in
        // this case as well.
        if (FAILED(AddCandidate(candidate, filter)) || FAILED(ConnectToInput(out, filter.get()))) {
            Undo(mark);
            continue;
        }
        chain_.push_back(candidate.clsid);
        HRESULT hr = VFW_E_CANNOT_CONNECT;
        for (const ComRef<IPin>& next : PinsOf(filter.get(), PINDIR_OUTPUT, true)) {
            hr = ConnectDirect(next.get(), in);
            if (FAILED(hr)) hr = ConnectVia(next.get(), in, depth - 1);
            if (Stops(hr)) break;
        }
        chain_.pop_back();
        if (Stops(hr)) return hr; // after E_ABORT the top-level call undoes everything
        Undo(mark);
    }
    return VFW_E_CANNOT_CONNECT;
}

// --- Render ------------------------------------------------------------------------------

HRESULT GraphBuilder::RenderPin(IPin* out, int depth)
{
    if (depth <= 0) return VFW_E_CANNOT_RENDER;
    HRESULT hr = RenderThroughExisting(out, depth);
    return Stops(hr) ? hr : RenderThroughNew(out, depth);
}

HRESULT GraphBuilder::RenderThroughExisting(IPin* out, int depth)
{
    // The loop runs over a snapshot because the recursion adds and removes filters. An existing
    // filter costs a level of depth just as a new one does.
    for (const ComRef<IBaseFilter>& filter : graph_.Filters().Snapshot()) {
        for (const ComRef<IPin>& in : PinsOf(filter.get(), PINDIR_INPUT, true)) {
            if (graph_.Aborted()) return E_ABORT;
            const Mark mark = Here();
            if (FAILED(ConnectDirect(out, in.get()))) continue;
            HRESULT hr = Complete(filter.get(), depth - 1);
            if (Stops(hr)) return hr;
            Undo(mark);
        }
    }
    return VFW_E_CANNOT_RENDER;
}

HRESULT GraphBuilder::RenderThroughNew(IPin* out, int depth)
{
    for (const Candidate& candidate : CandidatesFor(out, false)) {
        if (graph_.Aborted()) return E_ABORT;
        if (InChain(candidate.clsid)) continue;
        const Mark mark = Here();
        ComRef<IBaseFilter> filter;
        // The order matters: IsRenderer is meant for filters of the graph, so the candidate is
        // added first and taken out again by the undo if it is a renderer that is not wanted.
        if (FAILED(AddCandidate(candidate, filter)) ||
            (existingRenderersOnly_ && graph_.IsRenderer(filter.get())) ||
            FAILED(ConnectToInput(out, filter.get()))) {
            Undo(mark);
            continue;
        }
        chain_.push_back(candidate.clsid);
        HRESULT hr = Complete(filter.get(), depth - 1);
        chain_.pop_back();
        if (Stops(hr)) return hr;
        Undo(mark);
    }
    return VFW_E_CANNOT_RENDER;
}

// Succeeds at depth 0 too if the filter is a renderer or has no free output, so a pin rendered at
// depth 1 can still end in one last filter.
HRESULT GraphBuilder::Complete(IBaseFilter* filter, int depth)
{
    if (graph_.IsRenderer(filter)) return S_OK;
    // Outputs that are all connected already lead on to what renders them.
    if (PinsOf(filter, PINDIR_OUTPUT, true).empty()) return S_OK;
    return CompleteOutputs(filter, depth);
}

// One rendered output is enough to succeed: of three outputs, two rendered and one failed give
// VFW_S_PARTIAL_RENDER. A partial result further down is passed up the same way, even if no output
// failed here.
HRESULT GraphBuilder::CompleteOutputs(IBaseFilter* filter, int depth)
{
    int rendered = 0, failed = 0;
    bool partial = false;
    for (const ComRef<IPin>& out : PinsOf(filter, PINDIR_OUTPUT, true)) {
        HRESULT hr = RenderPin(out.get(), depth);
        if (hr == E_ABORT) return hr;
        if (SUCCEEDED(hr)) {
            ++rendered;
            partial |= hr != S_OK;
        } else {
            ++failed;
        }
    }
    if (rendered == 0) return VFW_E_CANNOT_RENDER;
    return failed || partial ? VFW_S_PARTIAL_RENDER : S_OK;
}

// --- Journalled steps -------------------------------------------------------------------

HRESULT GraphBuilder::ConnectDirect(IPin* out, IPin* in)
{
    HRESULT hr;
    {
        // The inner block ends the timer before the journal and the log, so that the statistic
        // covers the connection alone.
        StatTimer timer(graph_.Stats(), u"ConnectDirectInternal");
        hr = graph_.ConnectDirectLocked(out, in, nullptr);
    }
    // The output pin is enough for the journal, as Undo disconnects both ends from it. A failed
    // attempt leaves no entry, so callers may skip the undo.
    if (SUCCEEDED(hr)) connections_.push_back(Retain(out));
    if (graph_.Logging()) graph_.Log("connect " + Describe(out) + " -> " + Describe(in) + ": " + Hex(hr));
    return hr;
}

HRESULT GraphBuilder::ConnectToInput(IPin* out, IBaseFilter* filter)
{
    for (const ComRef<IPin>& in : PinsOf(filter, PINDIR_INPUT, true))
        if (SUCCEEDED(ConnectDirect(out, in.get()))) return S_OK;
    return VFW_E_CANNOT_CONNECT;
}

HRESULT GraphBuilder::AddCandidate(const Candidate& candidate, ComRef<IBaseFilter>& filter)
{
    HRESULT hr =
        CoCreateInstance(candidate.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.OutVoid());
    if (SUCCEEDED(hr) && !filter) hr = E_NOINTERFACE;
    // An empty name goes in as null, so that the graph names the filter after its registration.
    // VFW_S_DUPLICATE_NAME is a success and is journalled like S_OK.
    if (SUCCEEDED(hr))
        hr = graph_.AddFilterLocked(filter.get(), candidate.name.empty() ? nullptr : candidate.name.c_str());
    if (SUCCEEDED(hr)) added_.push_back(Retain(filter.get()));
    if (graph_.Logging()) graph_.Log("add " + ToUtf8(candidate.name) + ": " + Hex(hr));
    return hr;
}

// Works from the newest entry back, connections before filters, so filters leave with their
// journalled connections already broken. With 4 connections and 3 filters journalled, a mark of 2
// connections and 1 filter breaks the last two connections and removes the last two filters.
void GraphBuilder::Undo(const Mark& mark)
{
    while (connections_.size() > mark.connections) {
        ComRef<IPin> out = std::move(connections_.back());
        connections_.pop_back();
        (void)DisconnectBoth(out.get());
        // Counted after the disconnect, so that a reader who took the number earlier sees a new
        // one once the edit is done.
        graph_.NoteConnectionChange();
    }
    while (added_.size() > mark.filters) {
        ComRef<IBaseFilter> filter = std::move(added_.back());
        added_.pop_back();
        if (graph_.Logging()) graph_.Log("remove " + NameOf(filter.get()));
        (void)graph_.RemoveFilterLocked(filter.get());
    }
}

// --- Candidates -------------------------------------------------------------------------

const std::vector<GraphBuilder::Candidate>& GraphBuilder::CandidatesFor(IPin* out, bool needOutput)
{
    std::vector<std::pair<GUID, GUID>> types = OfferedTypes(out);
    if (types.empty()) types.emplace_back(GUID_NULL, GUID_NULL); // a pin that names no type: any filter
    // Lists are kept per set of types and needOutput, so trying a like pin again does not ask the
    // mapper. The comparison heeds order: the same types offered in another order make a new list.
    for (const CandidateList& list : candidates_)
        if (list.needOutput == needOutput && list.types == types) return list.candidates;

    CandidateList& list = candidates_.emplace_back(CandidateList{types, needOutput, {}});
    ComRef<IFilterMapper> mapper;
    if (FAILED(graph_.QueryInterface(IID_IFilterMapper, mapper.OutVoid())) || !mapper) return list.candidates;
    // Candidates follow the pin's order of types, then the mapper's order of merit, and a repeated
    // class keeps its first place: X, Y for one type and Y, Z for the next give X, Y, Z.
    for (const auto& [major, sub] : types) {
        ComRef<IEnumRegFilters> e;
        if (FAILED(mapper->EnumMatchingFilters(e.Out(), MERIT_DO_NOT_USE + 1, TRUE, major, sub, FALSE,
                                               needOutput ? TRUE : FALSE, GUID_NULL, GUID_NULL)) ||
            !e)
            continue;
        REGFILTER* found = nullptr;
        ULONG fetched = 0;
        while (e->Next(1, &found, &fetched) == S_OK && found) {
            const bool known = std::any_of(list.candidates.begin(), list.candidates.end(),
                                           [&](const Candidate& c) { return c.clsid == found->Clsid; });
            if (!known) list.candidates.push_back({found->Clsid, found->Name ? found->Name : u""});
            CoTaskMemFree(found);
            found = nullptr;
        }
    }
    return list.candidates;
}

bool GraphBuilder::InChain(REFCLSID clsid) const
{
    return std::find(chain_.begin(), chain_.end(), clsid) != chain_.end();
}

} // namespace platform::dshow
