/*
 * Draws a model that has already been laid out, using GDI. PaintFilters selects the name font and
 * box brush once for all boxes, and PaintFilterBox relies on them being current. PaintPins
 * switches brushes for each pin and puts the old one back, so the box brush survives from node to
 * node.
 */
#include "graph_paint.h"

#include "graph_layout.h"

namespace corvane {

void PaintFilters(const GraphModel& model, HDC dc)
{
    HFONT font = CreateFontIndirectW(&model.font);
    HGDIOBJ previousFont = SelectObject(dc, font);
    HBRUSH brush = CreateSolidBrush(kBoxColour);
    HGDIOBJ previousBrush = SelectObject(dc, brush);
    for (const FilterRow& row : model.rows)
        for (const FilterNode& node : row)
            if (node.filter) PaintFilterBox(node, dc);
    // The old objects go back first, since GDI objects must not be deleted while selected.
    SelectObject(dc, previousBrush);
    SelectObject(dc, previousFont);
    DeleteObject(brush);
    DeleteObject(font);
}

void PaintFilterBox(const FilterNode& node, HDC dc)
{
    const RECT& b = node.box;
    Rectangle(dc, b.left, b.top, b.right, b.bottom);
    PaintPins(node, dc);

    const std::u16string& name = node.Name();
    SIZE text{};
    GetTextExtentExPointW(dc, name.c_str(), int(name.size()), 0, nullptr, nullptr, &text);
    // A name 160 wide in a box 200 wide gets an inset of 20. One 240 wide would get -20, so it is
    // raised to 2 and the name's end is clipped.
    LONG insetY = ((b.bottom - b.top) - text.cy) / 2;
    LONG insetX = ((b.right - b.left) - text.cx) / 2;
    if (insetY <= 2) insetY = 2;
    if (insetX <= 2) insetX = 2;
    RECT clip{b.left + insetX, b.top + insetY, b.right - insetX, b.bottom - insetY};
    ExtTextOutW(dc, clip.left, clip.top, ETO_CLIPPED, &clip, name.c_str(), UINT(name.size()), nullptr);
}

void PaintPins(const FilterNode& node, HDC dc)
{
    HBRUSH free = CreateSolidBrush(kFreePinColour);
    HBRUSH connected = CreateSolidBrush(kConnectedPinColour);
    ForEachPinPoint(node, [&](IPin* pin, POINT p, bool) {
        ComPtr<IPin> peer;
        // The circle's outline still uses the current pen.
        HGDIOBJ previous = SelectObject(dc, pin->ConnectedTo(peer.Out()) == S_OK ? connected : free);
        Ellipse(dc, p.x - kPinRadius, p.y - kPinRadius, p.x + kPinRadius, p.y + kPinRadius);
        SelectObject(dc, previous);
        return true;
    });
    DeleteObject(free);
    DeleteObject(connected);
}

void PaintConnections(const GraphModel& model, HDC dc)
{
    HGDIOBJ previous = SelectObject(dc, GetStockObject(BLACK_PEN));
    for (const ConnectionNode& line : model.connections) {
        MoveToEx(dc, line.start.x, line.start.y, nullptr);
        LineTo(dc, line.end.x, line.end.y);
    }
    SelectObject(dc, previous);
}

void PaintDragFeedback(HDC dc, const FilterNode* source, const FilterNode* target, POINT start, POINT end)
{
    // Inverting is its own undo: drawing the same feedback again restores the pixels.
    if (source) InvertRect(dc, &source->box);
    if (target) InvertRect(dc, &target->box);
    // The mode remains set on return, so ordinary lines must be drawn beforehand.
    SetROP2(dc, R2_NOT);
    MoveToEx(dc, start.x, start.y, nullptr);
    LineTo(dc, end.x, end.y);
}

} // namespace corvane
