// A region as a list of disjoint rectangles: the invalid area of a window and
// the visible part of a window on the screen. Small and simple: a window
// system of a few dozen windows never has regions of more than a handful of
// rectangles, so every operation is a plain walk over the list.
#pragma once

#include <platform/types.h>

#include <vector>

namespace platform::ui {

bool RectEmpty(const RECT& r);
RECT RectIntersect(const RECT& a, const RECT& b);
RECT RectOffset(RECT r, int dx, int dy);
bool RectContains(const RECT& r, int x, int y);

class Region {
public:
    Region() = default;
    explicit Region(const RECT& r) { Add(r); }

    bool Empty() const { return rects_.empty(); }
    const std::vector<RECT>& Rects() const { return rects_; }
    // The smallest rectangle holding the region (all zero when empty).
    RECT Bounds() const;
    void Clear() { rects_.clear(); }
    // Union with r: the parts of r not yet covered are appended.
    void Add(const RECT& r);
    void Add(const Region& other);
    // Removes r from every rectangle, splitting into up to four pieces.
    void Subtract(const RECT& r);
    void Intersect(const RECT& r);
    void Intersect(const Region& other);
    void Offset(int dx, int dy);

private:
    std::vector<RECT> rects_;
};

}  // namespace platform::ui
