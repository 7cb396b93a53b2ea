// The viewer's picture of its filter graph: rows of filter cells (a forest
// of chains, branches indented by placeholders, unconnected filters last),
// the connection lines, the common box size and the name font.
//
// The model is never kept in step with the graph: the main window's paint
// calls RebuildModel and then LayoutGraph whenever the view was refreshed.
// Pointers to nodes handed out by the hit tests stay valid until the next
// rebuild (filter nodes) or layout (connection nodes). User-interface thread.
#pragma once

#include "com_ptr.h"

#include <platform/dshow.h>
#include <platform/gdi.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One cell of a row: a filter, or a placeholder (no filter, empty name).
struct FilterNode {
    FilterNode() = default;
    // Takes a reference to filter (may be null) and reads its name.
    explicit FilterNode(IBaseFilter* filter);

    bool IsPlaceholder() const { return !filter; }
    const std::u16string& Name() const;

    ComPtr<IBaseFilter> filter;
    std::shared_ptr<const std::u16string> name;
    RECT box{};
    LONG inputSpacing = 0;
    LONG outputSpacing = 0;
};

// One line of the drawing, from an output pin to the input pin it feeds.
struct ConnectionNode {
    POINT start{};
    POINT end{};
    ComPtr<IPin> outputPin;
    ComPtr<IPin> inputPin;
};

using FilterRow = std::vector<FilterNode>;

struct GraphModel {
    std::vector<FilterRow> rows;
    std::vector<ConnectionNode> connections;
    LONG boxWidth = 0;
    LONG boxHeight = 0;
    LOGFONTW font{};

    // Reads the rows again from graph; the connection list is left to the layout.
    void RebuildModel(IFilterGraph* graph);
    // The first node (rows in order, nodes in order) holding filter.
    std::optional<FilterNode> FindNode(IBaseFilter* filter) const;
    // Same search, a pointer into the model (valid until the next rebuild).
    FilterNode* FindNodePtr(IBaseFilter* filter);
    const FilterNode* FindNodePtr(IBaseFilter* filter) const;
    // Places node in row (or a new row indented by depth placeholders) and,
    // depth first, everything its connected outputs feed.
    void PlaceFilter(const FilterNode& node, size_t row, bool newRow, int depth);
};

} // namespace corvane
