/*
 * Turns the rows of filters in a GraphModel into boxes, pin points, connection lines and a font
 * size. LayoutGraph gives every node its box through SetNodeBox, then collects the lines in a
 * second pass with AddConnections, which asks PinPoint for both ends, and finally sizes the font
 * from the box width. All results are stored in the model, so its rows must be filled before the
 * layout runs.
 */
#include "graph_layout.h"

#include <algorithm>

namespace corvane {

namespace {

// COM allows one object to hand out different pointers for the same interface; only the pointers
// obtained for IID_IUnknown identify it. If either query fails, the pins count as different.
bool SamePin(IPin* a, IPin* b)
{
    if (a == b) return true;
    if (!a || !b) return false;
    ComPtr<IUnknown> ua, ub;
    return SUCCEEDED(a->QueryInterface(IID_IUnknown, ua.OutVoid())) &&
           SUCCEEDED(b->QueryInterface(IID_IUnknown, ub.OutVoid())) && ua.get() == ub.get();
}

void AddConnections(GraphModel& model, const FilterNode& node)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(node.filter->EnumPins(pins.Out())) || !pins) return;
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Out(), nullptr) != S_OK || !pin) return;
        PIN_DIRECTION direction;
        // Only outputs are followed, so a connection gives one line and not one from each end.
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) continue;
        ComPtr<IPin> peer;
        if (pin->ConnectedTo(peer.Out()) != S_OK || !peer) continue;
        PIN_INFO info{};
        if (FAILED(peer->QueryPinInfo(&info))) continue;
        ComPtr<IBaseFilter> downstream;
        // QueryPinInfo returns pFilter with a reference added. Attach takes that reference over,
        // and without it each layout would leak one per connection.
        downstream = ComPtr<IBaseFilter>::Attach(info.pFilter);
        const FilterNode* target = model.FindNodePtr(downstream.get());
        if (!target) continue;  // not in the model: no line
        model.connections.push_back({PinPoint(node, pin.get()), PinPoint(*target, peer.get()), pin, peer});
    }
}

// Scales the 12-point font so that the reference text fills 95% of a box.
void SizeFont(GraphModel& model, HDC dc)
{
    model.font = LOGFONTW{};
    // A negative height asks for the character height without internal leading. At 96 dots per
    // inch this is -MulDiv(12, 96, 72) = -16.
    model.font.lfHeight = -MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72);
    HFONT font = CreateFontIndirectW(&model.font);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentExPointW(dc, kFontReferenceText, int(std::size(kFontReferenceText) - 1), 0, nullptr, nullptr,
                          &extent);
    // The trial font must be out of the device context before it is deleted.
    SelectObject(dc, previous);
    DeleteObject(font);
    LONG target = (95 * model.boxWidth) / 100;
    // A failed measure would divide by zero; the default size is the sound fallback.
    model.font.lfHeight = extent.cx > 0 ? (model.font.lfHeight * target) / extent.cx : 0;
}

} // namespace

void SetNodeBox(FilterNode& node, LONG left, LONG top, LONG right, LONG bottom)
{
    node.box = RECT{left, top, right, bottom};
    if (!node.filter) return;
    LONG inputs = 0;
    LONG outputs = 0;
    ComPtr<IEnumPins> pins;
    if (SUCCEEDED(node.filter->EnumPins(pins.Out())) && pins) {
        for (;;) {
            ComPtr<IPin> pin;
            if (pins->Next(1, pin.Out(), nullptr) != S_OK || !pin) break;
            PIN_DIRECTION direction;
            // Stops counting at the same failure where ForEachPinPoint stops drawing, so the
            // spacing fits the pins that are actually visited.
            if (FAILED(pin->QueryDirection(&direction))) break;
            ++(direction == PINDIR_OUTPUT ? outputs : inputs);
        }
    }
    // One more gap than pins keeps every point off the corners: two inputs on a height of 120 give
    // 40, so they sit at 40 and 80. It also avoids dividing by zero when there are no pins.
    node.inputSpacing = (bottom - top) / (inputs + 1);
    node.outputSpacing = (bottom - top) / (outputs + 1);
}

POINT PinPoint(const FilterNode& node, IPin* pin)
{
    POINT found{};
    bool hit = false;
    ForEachPinPoint(node, [&](IPin* candidate, POINT p, bool) {
        hit = SamePin(candidate, pin);
        if (hit) found = p;
        // Returning false on a match ends the enumeration, so hit and found keep the matching
        // pin's values.
        return !hit;
    });
    if (hit) return found;
    const RECT& b = node.box;
    return POINT{b.left + (b.right - b.left) / 2, b.top + (b.bottom - b.top) / 2};
}

void LayoutGraph(GraphModel& model, LONG left, LONG top, LONG right, LONG bottom, HDC dc)
{
    model.connections.clear();
    if (!model.rows.empty()) {
        LONG width = right - left;
        LONG height = bottom - top;
        LONG rowCount = LONG(model.rows.size());
        size_t columns = 1;
        for (const FilterRow& row : model.rows) columns = std::max(columns, row.size());

        LONG pitchX = LONG(ULONG(width) / ULONG(columns));
        // With one column in a width of 800 the pitch drops from 800 to 400; the margin is then 80
        // and the box 400 - 160 = 240 wide.
        if (pitchX >= width / 2) pitchX = width / 2;
        LONG pitchY = height / rowCount;
        if (pitchY >= height / 2) pitchY = height / 2;
        LONG marginX = (2 * pitchX) / 10;
        LONG marginY = (2 * pitchY) / 10;
        model.boxWidth = pitchX - 2 * marginX;
        model.boxHeight = pitchY - 2 * marginY;

        for (LONG i = 0; i < rowCount; ++i) {
            LONG y = top + marginY + i * pitchY;
            FilterRow& row = model.rows[i];
            for (LONG j = 0; j < LONG(row.size()); ++j) {
                LONG x = left + marginX + j * pitchX;
                SetNodeBox(row[j], x, y, x + model.boxWidth, y + model.boxHeight);
            }
        }
        // A separate pass, because a line may lead to a filter in a later row whose box must
        // already be set.
        for (const FilterRow& row : model.rows)
            for (const FilterNode& node : row)
                if (node.filter) AddConnections(model, node);
    }
    SizeFont(model, dc);
}

} // namespace corvane
