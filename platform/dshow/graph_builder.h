// GraphBuilder: intelligent connect and render, the search that completes a
// connection or a stream with filters of the graph and registered filters.
// One builder serves one top-level call (IGraphBuilder::Connect, Render,
// RenderFile, IFilterGraph2::RenderEx) under the graph's operation lock.
//
// Connect(out, in): the two pins directly; else a chain of at most
// kMaxChain new filters between them, each candidate taken from the filter
// mapper for the media types the pin before it offers (in the pin's order of
// preference, then best merit first; merit above MERIT_DO_NOT_USE), each
// connected directly. The search is depth first: a candidate's outputs are
// tried against `in`, then through further candidates.
//
// Render(out): ends the stream in renderers, through at most kMaxChain
// filters. Filters of the graph with free inputs are tried first, then
// registered filters as above. A filter reached is done when it is a
// renderer (IsRenderer) or has no free output; otherwise each of its free
// outputs is rendered in turn, and it counts when at least one was
// (VFW_S_PARTIAL_RENDER when not all were). With existingRenderersOnly, no
// new renderer is added (intermediate filters still may be).
//
// Every attempt that fails is undone before the next one: the connections it
// made are broken and the filters it added are removed, so a failed call
// leaves the graph as it was. A class is not used twice along one chain.
// IGraphBuilder::Abort stops the search with E_ABORT.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <platform/dshow.h>

#include "dshow/com_ref.h"

namespace platform::dshow {

class FilterGraph;

class GraphBuilder {
public:
    static constexpr int kMaxChain = 3;

    explicit GraphBuilder(FilterGraph& graph) : graph_(graph) {}

    // Pins already checked by the graph (in the graph, directions, stopped).
    // S_OK, VFW_E_CANNOT_CONNECT, E_ABORT.
    [[nodiscard]] HRESULT Connect(IPin* out, IPin* in);
    // S_OK, VFW_S_PARTIAL_RENDER, VFW_E_CANNOT_RENDER, E_ABORT.
    [[nodiscard]] HRESULT Render(IPin* out, bool existingRenderersOnly);
    // Renders every free output of filter: S_OK when all were, VFW_S_PARTIAL_RENDER
    // when some were, VFW_E_CANNOT_RENDER when none (or it has none).
    [[nodiscard]] HRESULT RenderOutputs(IBaseFilter* filter);

private:
    struct Candidate {
        CLSID clsid;
        std::u16string name;
    };
    // Where the undo journal stood before an attempt.
    struct Mark {
        size_t connections, filters;
    };

    HRESULT ConnectVia(IPin* out, IPin* in, int depth);
    HRESULT RenderPin(IPin* out, int depth);
    HRESULT RenderThroughExisting(IPin* out, int depth);
    HRESULT RenderThroughNew(IPin* out, int depth);
    // After filter took the stream: S_OK / VFW_S_PARTIAL_RENDER, or a failure.
    HRESULT Complete(IBaseFilter* filter, int depth);
    HRESULT CompleteOutputs(IBaseFilter* filter, int depth);

    // The journalled steps.
    HRESULT ConnectDirect(IPin* out, IPin* in);
    HRESULT ConnectToInput(IPin* out, IBaseFilter* filter);
    HRESULT AddCandidate(const Candidate& candidate, ComRef<IBaseFilter>& filter);
    Mark Here() const { return {connections_.size(), added_.size()}; }
    void Undo(const Mark& mark);

    // The registered filters worth trying after out, best first.
    const std::vector<Candidate>& CandidatesFor(IPin* out, bool needOutput);
    bool InChain(REFCLSID clsid) const;

    FilterGraph& graph_;
    bool existingRenderersOnly_ = false;
    std::vector<ComRef<IPin>> connections_;  // output pins this call connected
    std::vector<ComRef<IBaseFilter>> added_; // filters this call added
    std::vector<CLSID> chain_;               // classes along the chain being tried
    // The mapper's answers during this call; a deque, so that a list stays
    // where it is while the search below it asks for more.
    struct CandidateList {
        std::vector<std::pair<GUID, GUID>> types;
        bool needOutput;
        std::vector<Candidate> candidates;
    };
    std::deque<CandidateList> candidates_;
};

} // namespace platform::dshow
