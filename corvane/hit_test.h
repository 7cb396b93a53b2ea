// Which filter box or connection line lies under a point of the graph view.
// Boxes are asked first by the pointer handling, so a box wins over a line
// that crosses it. The pointers returned point into the model (see
// graph_model.h for how long they stay valid).
#pragma once

#include "graph_model.h"

namespace corvane {

inline constexpr LONG kLineTolerance = 8;

// The first node (placeholders excluded) whose box holds (x, y): left and top
// edges inside, right and bottom edges outside.
FilterNode* HitTestFilter(GraphModel& model, LONG x, LONG y);
// The first connection passing within kLineTolerance of (x, y).
ConnectionNode* HitTestConnection(GraphModel& model, LONG x, LONG y);
// True when P lies within tolerance of the segment AB, its foot of the
// perpendicular between A and B. Integer arithmetic, truncating divisions.
bool NearSegment(LONG ax, LONG ay, LONG bx, LONG by, LONG px, LONG py, LONG tolerance);

} // namespace corvane
