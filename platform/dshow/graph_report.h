// GraphReport: what a published graph answers about itself, read from the
// graph on the publisher's thread: one copy of its topology, the document of
// that copy (the graph-file model of docs/graph-files.md), the counters of its
// connections and the names of its states.
//
// Only CopyTopology takes a lock of the graph (the filter list's mutex, for
// copying the references and names); the pins, types and allocators are asked
// outside it. Nothing here takes a reference on the graph itself: a filter's
// QueryFilterInfo would, so names come from the list.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "dshow/com_ref.h"
#include "dshow/graph_filter_list.h"

namespace platform::dshow {

class FilterGraph;

struct GraphCopy {
    uint64_t topology = 0;
    std::vector<FilterList::Named> filters;
};

// A connection from an output pin of filters[from] to an input pin of
// filters[to], in the document's order (filters in list order, each one's
// output pins in its pin order).
struct LiveConnection {
    size_t from = 0;
    ComRef<IPin> out;
    size_t to = 0;
    ComRef<IPin> in;
};

GraphCopy CopyTopology(const FilterGraph& graph);
std::vector<LiveConnection> ConnectionsOf(const GraphCopy& copy);

// {"format":"corvane-graph","version":1,"filters":[...],"connections":[...]}
nlohmann::json GraphDocument(const GraphCopy& copy, const std::vector<LiveConnection>& connections);
// One entry per connection: {"counted":false} or the allocator's counters.
nlohmann::json ConnectionCounters(const std::vector<LiveConnection>& connections);

const char* StateName(FILTER_STATE state);

} // namespace platform::dshow
