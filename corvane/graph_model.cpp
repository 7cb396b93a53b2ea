/*
 * Turns a DirectShow filter graph into rows of nodes. RebuildModel enumerates the filters and
 * starts a row at those with a connected output but no connected input; PlaceFilter then follows
 * the outputs downstream, so a filter with a connected input is reached only through the one
 * feeding it. The search for an existing node doubles as the visited check that ends the
 * recursion. Filters without connections are gathered apart and appended as the last row.
 */
#include "graph_model.h"

#include "graph_control.h"

#include <utility>

namespace corvane {

namespace {

const std::u16string kEmptyName;

// The filter a connected output pin feeds, or none.
ComPtr<IBaseFilter> DownstreamFilter(IPin* pin)
{
    PIN_DIRECTION direction;
    if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) return {};
    ComPtr<IPin> peer;
    if (pin->ConnectedTo(peer.Out()) != S_OK || !peer) return {};
    PIN_INFO info{};
    if (FAILED(peer->QueryPinInfo(&info))) return {};
    ComPtr<IBaseFilter> filter;
    // QueryPinInfo hands over pFilter with a reference the caller must release. Attach adopts that
    // reference; counting a second one would leak the filter.
    filter = ComPtr<IBaseFilter>::Attach(info.pFilter);
    return filter;
}

} // namespace

FilterNode::FilterNode(IBaseFilter* f) : filter(f)
{
    if (!f) return;
    FILTER_INFO info{};
    if (FAILED(f->QueryFilterInfo(&info))) {
        info = FILTER_INFO{};  // a filter that cannot name itself is drawn without a name
    } else if (info.pGraph) {
        // QueryFilterInfo adds a reference to the graph it reports. Only the name is wanted, so
        // the reference goes back at once, or the graph would outlive its last owner.
        info.pGraph->Release();
    }
    info.achName[MAX_FILTER_NAME - 1] = 0;
    name = std::make_shared<const std::u16string>(info.achName);
}

const std::u16string& FilterNode::Name() const { return name ? *name : kEmptyName; }

void GraphModel::RebuildModel(IFilterGraph* graph)
{
    rows.clear();
    FilterRow unconnected;
    ComPtr<IEnumFilters> filters;
    if (graph && SUCCEEDED(graph->EnumFilters(filters.Out())) && filters) {
        for (;;) {
            ComPtr<IBaseFilter> filter;
            if (filters->Next(1, filter.Out(), nullptr) != S_OK || !filter) break;
            ComPtr<IPin> pin;
            if (FindConnectedPin(filter.get(), PINDIR_INPUT, pin.Out()) == S_OK) continue;  // placed from upstream
            FilterNode node(filter.get());
            if (FindConnectedPin(filter.get(), PINDIR_OUTPUT, pin.Out()) != S_OK) {
                unconnected.push_back(std::move(node));
                continue;
            }
            rows.emplace_back();
            PlaceFilter(node, rows.size() - 1, false, 0);
        }
    }
    if (!unconnected.empty()) rows.push_back(std::move(unconnected));
}

std::optional<FilterNode> GraphModel::FindNode(IBaseFilter* filter) const
{
    if (const FilterNode* node = FindNodePtr(filter)) return *node;
    return std::nullopt;
}

const FilterNode* GraphModel::FindNodePtr(IBaseFilter* filter) const
{
    // Placeholders hold a null filter, so a search for null stops at the first placeholder, if
    // there is one.
    for (const FilterRow& row : rows)
        for (const FilterNode& node : row)
            if (node.filter.get() == filter) return &node;
    return nullptr;
}

FilterNode* GraphModel::FindNodePtr(IBaseFilter* filter)
{
    return const_cast<FilterNode*>(std::as_const(*this).FindNodePtr(filter));
}

void GraphModel::PlaceFilter(const FilterNode& node, size_t row, bool newRow, int depth)
{
    if (FindNodePtr(node.filter.get())) return;  // a filter fed twice stays where it was reached first
    if (newRow) {
        // Builds the row with depth empty nodes. For a source feeding a splitter, the splitter's
        // outputs lead to depth 2: the second branch gets two placeholders and lands in column 2,
        // under the first branch.
        rows.emplace_back(depth);
        row = rows.size() - 1;
    }
    rows[row].push_back(node);  // rows may reallocate below: index, never hold a reference

    ComPtr<IEnumPins> pins;
    if (FAILED(node.filter->EnumPins(pins.Out())) || !pins) return;
    bool firstBranch = true;
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Out(), nullptr) != S_OK || !pin) break;
        ComPtr<IBaseFilter> downstream = DownstreamFilter(pin.get());
        if (!downstream) continue;
        PlaceFilter(FilterNode(downstream.get()), row, !firstBranch, depth + 1);
        firstBranch = false;
    }
}

} // namespace corvane
