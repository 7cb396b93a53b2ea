// Attaching the view to another program's graph: reading it, its counters and state, and changing its state.
#include "attached_view.h"

#include "mirror_graph.h"

#include <algorithm>

namespace corvane {

// The match is exact, so "Running" or an empty string also gives State_Stopped.
FILTER_STATE ParseGraphState(const std::string& state)
{
    if (state == "running") return State_Running;
    if (state == "paused") return State_Paused;
    return State_Stopped;
}

// Number 1 is left out: pid 4711 with number 2 reads "corvane-cli (pid 4711:2)", with number 1
// "corvane-cli (pid 4711)".
std::u16string ProgramLabel(const graphfile::PublishedGraph& graph)
{
    std::string text = graph.program + " (pid " + std::to_string(graph.pid);
    if (graph.number > 1) text += ":" + std::to_string(graph.number);
    return graphfile::Utf16(text + ")");
}

std::unique_ptr<AttachedView> AttachedView::Attach(const std::string& address, std::string* error)
{
    std::unique_ptr<graphfile::AttachedGraph> client = graphfile::AttachedGraph::Connect(address, error);
    if (!client) return nullptr;
    std::unique_ptr<AttachedView> view(new AttachedView(std::move(client)));
    // A view is handed out only once both reads have succeeded, so a caller never holds one
    // without a mirror. On failure the unique_ptr drops the view and its connection.
    if (!view->ReadGraph(error) || !view->ReadCounters(error)) return nullptr;
    return view;
}

// Nothing is assigned until the record has been read, so a failed read leaves the previous mirror,
// table and state in place.
bool AttachedView::ReadGraph(std::string* error)
{
    graphfile::GraphRecord record;
    if (!client_->ReadGraph(&record, error)) return false;
    GraphRef mirror = MakeMirrorGraph(record);
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<IEnumFilters> all;
    if (SUCCEEDED(mirror->EnumFilters(all.Out())))
        for (ComPtr<IBaseFilter> f; all->Next(1, f.Out(), nullptr) == S_OK;)
            filters.push_back(f);
    // The table is changed in place: the functions handed out read the new pins.
    table_->topology = client_->Info().topology;
    table_->inputs.clear();
    // The record names a filter by its index, which is looked up in the order the mirror
    // enumerates its filters.
    for (const graphfile::ConnectionRecord& c : record.connections) {
        ComPtr<IPin> input;
        if (c.to.filter < filters.size())
            (void)filters[c.to.filter]->FindPin(graphfile::Utf16(c.to.pin).c_str(), input.Out());
        // A pin that was not found is still pushed, as null. Counters() uses a pin's position here
        // as the index into counters.connections, so skipping one would shift the counts of the
        // connections after it.
        table_->inputs.push_back(input);
    }
    mirror_ = mirror;
    state_ = ParseGraphState(client_->Info().state);
    return true;
}

bool AttachedView::ReadCounters(std::string* error)
{
    // Read into a local first, so a failure keeps the last good counters for the functions handed
    // out by Counters().
    graphfile::GraphCounters counters;
    if (!client_->ReadCounters(&counters, error)) return false;
    state_ = ParseGraphState(counters.state);
    table_->counters = std::move(counters);
    return true;
}

AttachedView::Poll AttachedView::Refresh(std::string* error)
{
    const auto failed = [this] { return client_->Gone() ? Poll::kGone : Poll::kFailed; };
    if (!ReadCounters(error)) return failed();
    if (table_->counters.topology == table_->topology) return Poll::kSame;
    // The topology number moved, for example from 3 to 4, so the mirror is rebuilt and the
    // counters are read once more to go with it. Should the graph change again between the two
    // reads, the numbers differ, Counters() refuses to answer, and the next Refresh reads the
    // graph again.
    if (!ReadGraph(error) || !ReadCounters(error)) return failed();
    return Poll::kChanged;
}

bool AttachedView::Control(const std::string& state, HRESULT* hr, std::string* error)
{
    if (!client_->Control(state, hr, error)) return false;
    // The counters at once, so the view shows the new state with counts that match it.
    std::string ignored; // a failed read shows at the next Refresh
    (void)ReadCounters(&ignored);
    return true;
}

ConnectionCounters AttachedView::Counters() const
{
    // Captures the shared table rather than this, which is what lets the function outlive the
    // view.
    return [table = table_](IPin* input, PLATFORM_ALLOCATOR_STATS& stats) -> HRESULT {
        if (table->counters.topology != table->topology) return E_NOINTERFACE; // read for another graph
        const auto at = std::find_if(table->inputs.begin(), table->inputs.end(),
                                     [&](const ComPtr<IPin>& pin) { return pin && pin.get() == input; });
        const size_t index = size_t(at - table->inputs.begin());
        // The counters may list fewer connections than the mirror has inputs, so the index is
        // checked against both.
        if (at == table->inputs.end() || index >= table->counters.connections.size()) return E_NOINTERFACE;
        const graphfile::ConnectionCounts& counts = table->counters.connections[index];
        if (!counts.counted) return E_NOINTERFACE;
        // cbSize belongs to the caller's structure, so it is kept across the copy of the other
        // program's stats.
        const DWORD size = stats.cbSize;
        stats = counts.stats;
        stats.cbSize = size;
        return S_OK;
    };
}

} // namespace corvane
