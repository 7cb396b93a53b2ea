// Drawing the graph model: brown boxes with the filter's name centred (or
// clipped 2 pixels inside the box), pins as circles 10 pixels across on the
// box edges (red when connected, black when free), and black lines between
// connected pins drawn over the boxes. The drag feedback (inverted boxes and
// an inverting rubber band) is repainted here so that a repaint during a drag
// leaves the screen as the pointer handling expects.
//
// Every object created is deleted and every selection undone before a
// function returns. User-interface thread, inside WM_PAINT.
#pragma once

#include "graph_model.h"

namespace corvane {

inline constexpr COLORREF kBoxColour = RGB(128, 80, 0);
inline constexpr COLORREF kConnectedPinColour = RGB(255, 0, 0);
inline constexpr COLORREF kFreePinColour = RGB(0, 0, 0);
inline constexpr int kPinRadius = 5;

void PaintFilters(const GraphModel& model, HDC dc);
// Box, pins and name of one node, with the current brush, pen and font.
void PaintFilterBox(const FilterNode& node, HDC dc);
void PaintPins(const FilterNode& node, HDC dc);
void PaintConnections(const GraphModel& model, HDC dc);
// The drag feedback: source (and target, if any) inverted, rubber band in R2_NOT.
void PaintDragFeedback(HDC dc, const FilterNode* source, const FilterNode* target, POINT start, POINT end);

} // namespace corvane
