/*
 * Finds the model element under a point by scanning in model order and returning the first match.
 */
#include "hit_test.h"

#include <algorithm>

namespace corvane {

FilterNode* HitTestFilter(GraphModel& model, LONG x, LONG y)
{
    for (FilterRow& row : model.rows)
        for (FilterNode& node : row)
            if (node.filter && x >= node.box.left && x < node.box.right && y >= node.box.top &&
                y < node.box.bottom)
                return &node;
    return nullptr;
}

ConnectionNode* HitTestConnection(GraphModel& model, LONG x, LONG y)
{
    for (ConnectionNode& line : model.connections)
        if (NearSegment(line.start.x, line.start.y, line.end.x, line.end.y, x, y, kLineTolerance)) return &line;
    return nullptr;
}

bool NearSegment(LONG ax, LONG ay, LONG bx, LONG by, LONG px, LONG py, LONG tolerance)
{
    // 64-bit products: a squared length times a coordinate overflows 32 bits
    // once lines grow past about a thousand pixels.
    auto sq = [](int64_t v) { return v * v; };
    int64_t length = sq(ay - by) + sq(ax - bx);
    // Both ends coincide: there is no direction to project on, and length is a divisor below.
    if (length == 0) return false;
    // By the law of cosines, f is twice the dot product of AP and AB. For A (0,0), B (10,0), P
    // (4,3), length is 100 and f is 80, so dx is 4.
    int64_t f = sq(ay - py) + sq(ax - px) + length - sq(py - by) - sq(px - bx);
    int64_t dx = (int64_t(bx - ax) * f) / (2 * length);
    int64_t dy = (int64_t(by - ay) * f) / (2 * length);
    int64_t qx = ax + dx;
    int64_t qy = ay + dy;
    if (qx < std::min(ax, bx) || qx > std::max(ax, bx)) return false;
    if (qy < std::min(ay, by) || qy > std::max(ay, by)) return false;
    // Squares are compared to avoid a root; a distance equal to tolerance misses.
    return sq(ay - py + dy) + sq(ax - px + dx) < sq(tolerance);
}

} // namespace corvane
