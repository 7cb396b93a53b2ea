// The rectangle helpers and the window system's region of disjoint rectangles.
#include "ui/window/region.h"

#include <algorithm>

namespace platform::ui {

// Provides half-open rectangle arithmetic and, on top of it, a region whose rectangles never
// overlap. Add relies on Subtract to append only uncovered parts, and the other operations keep
// the pieces disjoint. Empty rectangles are dropped, so an empty list means an empty region.
bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT RectIntersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Disjoint inputs would give inverted edges; they are reduced to one all-zero form.
    if (RectEmpty(r)) return RECT{0, 0, 0, 0};
    return r;
}

RECT RectOffset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

bool RectContains(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

RECT Region::Bounds() const
{
    if (rects_.empty()) return RECT{0, 0, 0, 0};
    RECT b = rects_.front();
    for (const RECT& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

void Region::Add(const RECT& r)
{
    if (RectEmpty(r)) return;
    // The new rectangle is cut by each one already held. Adding {5, 0, 15, 10} to {0, 0, 10, 10}
    // leaves {10, 0, 15, 10} to append; a fully covered rectangle leaves nothing.
    Region fresh;
    fresh.rects_.push_back(r);
    for (const RECT& have : rects_) {
        fresh.Subtract(have);
        if (fresh.Empty()) return;
    }
    rects_.insert(rects_.end(), fresh.rects_.begin(), fresh.rects_.end());
}

void Region::Add(const Region& other)
{
    for (const RECT& r : other.rects_) Add(r);
}

void Region::Subtract(const RECT& cut)
{
    if (RectEmpty(cut)) return;
    std::vector<RECT> out;
    out.reserve(rects_.size() + 4);
    for (const RECT& r : rects_) {
        // Clipping the cut to r keeps the pieces inside r. Cutting {3, 3, 6, 6} from {0, 0, 10,
        // 10} gives {0, 0, 10, 3}, {0, 6, 10, 10}, {0, 3, 3, 6} and {6, 3, 10, 6}.
        RECT x = RectIntersect(r, cut);
        if (RectEmpty(x)) {
            out.push_back(r);
            continue;
        }
        // Bands above and below the cut span the whole width; the sides fill the middle band.
        if (r.top < x.top) out.push_back(RECT{r.left, r.top, r.right, x.top});
        if (x.bottom < r.bottom) out.push_back(RECT{r.left, x.bottom, r.right, r.bottom});
        if (r.left < x.left) out.push_back(RECT{r.left, x.top, x.left, x.bottom});
        if (x.right < r.right) out.push_back(RECT{x.right, x.top, r.right, x.bottom});
    }
    rects_ = std::move(out);
}

void Region::Intersect(const RECT& clip)
{
    std::vector<RECT> out;
    for (const RECT& r : rects_) {
        RECT x = RectIntersect(r, clip);
        if (!RectEmpty(x)) out.push_back(x);
    }
    rects_ = std::move(out);
}

void Region::Intersect(const Region& other)
{
    std::vector<RECT> out;
    // Both lists are disjoint, so the pairwise overlaps are too and need no merging.
    for (const RECT& a : rects_)
        for (const RECT& b : other.rects_) {
            RECT x = RectIntersect(a, b);
            if (!RectEmpty(x)) out.push_back(x);
        }
    rects_ = std::move(out);
}

void Region::Offset(int dx, int dy)
{
    for (RECT& r : rects_) r = RectOffset(r, dx, dy);
}

}  // namespace platform::ui
