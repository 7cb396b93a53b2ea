// The layout of the graph view: one uniform grid that fits the client area
// (no scrolling; a row or column never takes more than half of it), a box per
// filter with a fifth of the pitch as margin, pin points spread evenly on the
// box edges (inputs left, outputs right), a line per connection between two
// filters of the model, and a name font sized so that "Video Capture" fills
// 95 per cent of a box's width.
//
// Runs from the main window's paint, right after RebuildModel; dc is the
// paint device context (its font is restored before returning).
#pragma once

#include "graph_model.h"

namespace corvane {

void LayoutGraph(GraphModel& model, LONG left, LONG top, LONG right, LONG bottom, HDC dc);

// Stores the box and, for a filter, the spacing of its input and output pins.
void SetNodeBox(FilterNode& node, LONG left, LONG top, LONG right, LONG bottom);

// Where pin of node's filter is drawn; the centre of the box for a pin the
// filter does not have (or a placeholder).
POINT PinPoint(const FilterNode& node, IPin* pin);

// Calls visit(pin, point, isOutput) for each pin of node's filter in
// enumeration order, with the point where it is drawn; stops early when visit
// returns false. The one counting rule of pin points, shared with painting.
template <class Visit> void ForEachPinPoint(const FilterNode& node, Visit visit)
{
    if (!node.filter) return;
    ComPtr<IEnumPins> pins;
    if (FAILED(node.filter->EnumPins(pins.Out())) || !pins) return;
    LONG inputs = 0;
    LONG outputs = 0;
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Out(), nullptr) != S_OK || !pin) return;
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction))) return;
        bool output = direction == PINDIR_OUTPUT;
        POINT p = output ? POINT{node.box.right, node.box.top + node.outputSpacing * ++outputs}
                         : POINT{node.box.left, node.box.top + node.inputSpacing * ++inputs};
        if (!visit(pin.get(), p, output)) return;
    }
}

// The text whose width sets the name font: the start of every camera's name.
inline constexpr char16_t kFontReferenceText[] = u"Video Capture";

} // namespace corvane
