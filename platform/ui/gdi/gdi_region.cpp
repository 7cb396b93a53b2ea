// Rectangle arithmetic and clip lists for the painter.
#include "ui/gdi/gdi_region.h"

#include <algorithm>
#include <cstdint>

namespace platform::gdi {

// Provides the rectangle and list operations from which clip regions are built. Lists are plain
// unions of rectangles, and results are returned as new lists, leaving the inputs alone. Intersect
// underlies both the intersecting and the subtracting functions and turns any empty overlap into
// the zero rectangle; Disjoint is built on SubtractList.
RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return IsEmpty(r) ? RECT{0, 0, 0, 0} : r;
}

RECT Offset(RECT r, int dx, int dy)
{
    // Far-off coordinates stay far off instead of wrapping round.
    auto move = [](LONG v, int d) { return LONG(std::clamp<int64_t>(int64_t(v) + d, -(1 << 30), 1 << 30)); };
    // Edges are clamped one by one, so a rectangle pushed wholly past the limit ends up with no
    // width or height.
    return RECT{move(r.left, dx), move(r.top, dy), move(r.right, dx), move(r.bottom, dy)};
}

RectList IntersectList(const RectList& list, const RECT& r)
{
    RectList out;
    for (const RECT& a : list)
        if (RECT c = Intersect(a, r); !IsEmpty(c)) out.push_back(c);
    return out;
}

namespace {

// a less b: at most four bands, above, below, left and right of the overlap.
void SubtractInto(const RECT& a, const RECT& b, RectList& out)
{
    RECT c = Intersect(a, b);
    if (IsEmpty(c)) {
        out.push_back(a);
        return;
    }
    // The upper and lower bands take a's full width and the side bands just the overlap's rows, so
    // the pieces do not overlap. Cutting (3,3,6,6) from (0,0,10,10) leaves (0,0,10,3),
    // (0,6,10,10), (0,3,3,6) and (6,3,10,6).
    if (a.top < c.top) out.push_back({a.left, a.top, a.right, c.top});
    if (c.bottom < a.bottom) out.push_back({a.left, c.bottom, a.right, a.bottom});
    if (a.left < c.left) out.push_back({a.left, c.top, c.left, c.bottom});
    if (c.right < a.right) out.push_back({c.right, c.top, a.right, c.bottom});
}

} // namespace

RectList SubtractList(const RectList& list, const RECT& r)
{
    RectList out;
    for (const RECT& a : list)
        if (!IsEmpty(a)) SubtractInto(a, r, out);
    return out;
}

// Earlier rectangles stay whole and later ones lose what is already covered, so order changes the
// pieces but not the area.
RectList Disjoint(const RectList& list)
{
    RectList out;
    for (const RECT& a : list) {
        if (IsEmpty(a)) continue;
        RectList pieces{a};
        for (const RECT& kept : out)
            pieces = SubtractList(pieces, kept);
        out.insert(out.end(), pieces.begin(), pieces.end());
    }
    return out;
}

// The result is disjoint if both inputs are.
RectList IntersectLists(const RectList& a, const RectList& b)
{
    RectList out;
    for (const RECT& r : b) {
        RectList part = IntersectList(a, r);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

RECT Bounds(const RectList& list)
{
    RECT b{0, 0, 0, 0};
    for (const RECT& r : list) {
        if (IsEmpty(r)) continue;
        if (IsEmpty(b)) {
            b = r;
            continue;
        }
        b = {std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
             std::max(b.bottom, r.bottom)};
    }
    return b;
}

} // namespace platform::gdi
