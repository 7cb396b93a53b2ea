// Clip areas as lists of disjoint rectangles (left/top inclusive, right/bottom
// exclusive). A DC's visible area and its own clip rectangle are combined with
// these; keeping the rectangles disjoint means no pixel is ever drawn twice
// by one call, which an inverting raster operation depends on.
#pragma once

#include <platform/types.h>
#include <vector>

namespace platform::gdi {

using RectList = std::vector<RECT>;

inline bool IsEmpty(const RECT& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}
RECT Intersect(const RECT& a, const RECT& b);
RECT Offset(RECT r, int dx, int dy);
// The parts of every rectangle of list inside r.
RectList IntersectList(const RectList& list, const RECT& r);
// The parts of every rectangle of list outside r.
RectList SubtractList(const RectList& list, const RECT& r);
// The same area with overlaps removed and empty rectangles dropped.
RectList Disjoint(const RectList& list);
RectList IntersectLists(const RectList& a, const RectList& b);
RECT Bounds(const RectList& list);

} // namespace platform::gdi
