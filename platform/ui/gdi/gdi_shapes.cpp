// Rectangles, ellipses, lines and single pixels through the DC's pen, brush
// and raster operation. Every pixel of a shape is written exactly once, so a
// shape drawn twice with R2_NOT leaves the screen as it was.
#include "ui/gdi/gdi_dc.h"
#include "ui/gdi/gdi_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace platform::gdi;

namespace {

RECT Normalized(const Dc& dc, int left, int top, int right, int bottom)
{
    return dc.ToTarget(
        RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
}

void DrawRectangle(Dc& dc, const RECT& r)
{
    Raster raster(dc.Target(), dc.clip);
    const Pen& pen = dc.pen();
    const Brush& brush = dc.brush();
    int rop = dc.state.rop2;
    if (pen.null) {
        // Without an outline the rectangle is one pixel smaller each way.
        if (!brush.null) raster.Fill(RECT{r.left, r.top, r.right - 1, r.bottom - 1}, brush.color, rop);
        return;
    }
    raster.Span(r.top, r.left, r.right, pen.color, rop);
    if (r.bottom - 1 > r.top) raster.Span(r.bottom - 1, r.left, r.right, pen.color, rop);
    RECT sides{r.left, r.top + 1, r.right, r.bottom - 1};
    raster.Fill(RECT{sides.left, sides.top, sides.left + 1, sides.bottom}, pen.color, rop);
    if (r.right - 1 > r.left)
        raster.Fill(RECT{r.right - 1, sides.top, r.right, sides.bottom}, pen.color, rop);
    if (!brush.null) raster.Fill(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, brush.color, rop);
}

struct Span {
    int64_t x0 = 0, x1 = 0; // [x0, x1); empty when x0 >= x1
};

// The pixels of row y whose centres lie inside the ellipse inscribed in r.
// Rows and columns are mirrored about the centre, so the shape is exactly
// symmetric.
Span EllipseSpan(const RECT& r, int64_t y)
{
    if (y < r.top || y >= r.bottom) return Span{};
    int64_t i = std::min(y - r.top, int64_t(r.bottom) - 1 - y);
    double rx = (double(r.right) - r.left) / 2.0, ry = (double(r.bottom) - r.top) / 2.0;
    double cx = (double(r.left) + r.right) / 2.0;
    double dy = (double(i) + 0.5 - ry) / ry;
    double half = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    auto x0 = int64_t(std::ceil(cx - half - 0.5));
    return Span{x0, int64_t(r.left) + r.right - x0};
}

void DrawEllipse(Dc& dc, const RECT& r)
{
    Raster raster(dc.Target(), dc.clip);
    const Pen& pen = dc.pen();
    const Brush& brush = dc.brush();
    int rop = dc.state.rop2;
    RECT rows = Intersect(r, Bounds(dc.clip));
    // Spans are cut to the visible columns before they narrow to int.
    auto span = [&](int64_t y, int64_t x0, int64_t x1, uint32_t color) {
        x0 = std::max<int64_t>(x0, rows.left);
        x1 = std::min<int64_t>(x1, rows.right);
        if (x0 < x1) raster.Span(int(y), int(x0), int(x1), color, rop);
    };
    for (int64_t y = rows.top; y < rows.bottom; ++y) {
        Span s = EllipseSpan(r, y);
        if (s.x0 >= s.x1) continue;
        if (pen.null) {
            if (!brush.null) span(y, s.x0, s.x1, brush.color);
            continue;
        }
        // Interior: inside this row's span and both neighbours'; an outline
        // pixel is one with a neighbour outside the shape.
        Span up = EllipseSpan(r, y - 1), down = EllipseSpan(r, y + 1);
        Span in{std::max({s.x0 + 1, up.x0, down.x0}), std::min({s.x1 - 1, up.x1, down.x1})};
        if (up.x0 >= up.x1 || down.x0 >= down.x1 || in.x0 >= in.x1) {
            span(y, s.x0, s.x1, pen.color);
            continue;
        }
        span(y, s.x0, in.x0, pen.color);
        span(y, in.x1, s.x1, pen.color);
        if (!brush.null) span(y, in.x0, in.x1, brush.color);
    }
}

// The steps i in [0, n) whose major coordinate (from, moving by step) lies in
// [low, high): only those can touch the clip area.
void StepRange(int64_t from, int step, int64_t low, int64_t high, int64_t n, int64_t* first, int64_t* last)
{
    int64_t a = step > 0 ? low - from : from - high + 1;
    int64_t b = step > 0 ? high - from : from - low + 1;
    *first = std::max<int64_t>(0, a);
    *last = std::min<int64_t>(n, b);
}

// From (x0, y0) up to, not including, (x1, y1); target pixels.
void DrawLine(Dc& dc, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    const Pen& pen = dc.pen();
    Raster raster(dc.Target(), dc.clip);
    if (pen.null || raster.empty()) return;
    int64_t adx = std::llabs(x1 - x0), ady = std::llabs(y1 - y0);
    int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    int64_t n = std::max(adx, ady);
    RECT bounds = Bounds(dc.clip);
    int rop = dc.state.rop2;
    bool xMajor = adx >= ady;
    int64_t first = 0, last = 0;
    if (xMajor)
        StepRange(x0, sx, bounds.left, bounds.right, n, &first, &last);
    else
        StepRange(y0, sy, bounds.top, bounds.bottom, n, &first, &last);
    int64_t major = std::max<int64_t>(1, n), minor = xMajor ? ady : adx;
    for (int64_t i = first; i < last; ++i) {
        // The minor coordinate is the rounded exact one: any step can be
        // computed on its own, so a clipped line keeps the same pixels.
        int64_t m = (2 * i * minor + major) / (2 * major);
        int64_t x = xMajor ? x0 + sx * i : x0 + sx * m;
        int64_t y = xMajor ? y0 + sy * m : y0 + sy * i;
        if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom) continue;
        raster.Pixel(int(x), int(y), pen.color, rop);
    }
}

} // namespace

PLATFORM_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        DrawRectangle(dc, Normalized(dc, left, top, right, bottom));
        return TRUE;
    });
}

PLATFORM_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        RECT r = Normalized(dc, left, top, right, bottom);
        if (!IsEmpty(r)) DrawEllipse(dc, r);
        return TRUE;
    });
}

PLATFORM_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous)
{
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        if (previous) *previous = dc.state.position;
        dc.state.position = POINT{x, y};
        return TRUE;
    });
}

PLATFORM_API BOOL LineTo(HDC hdc, int x, int y)
{
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        POINT from = dc.state.position;
        DrawLine(dc, int64_t(from.x) + dc.origin.x, int64_t(from.y) + dc.origin.y, int64_t(x) + dc.origin.x,
                 int64_t(y) + dc.origin.y);
        dc.state.position = POINT{x, y};
        return TRUE;
    });
}

PLATFORM_API BOOL Polyline(HDC hdc, const POINT* points, int count)
{
    if (!points || count < 2) return FALSE;
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        for (int i = 1; i < count; ++i)
            DrawLine(dc, int64_t(points[i - 1].x) + dc.origin.x, int64_t(points[i - 1].y) + dc.origin.y,
                     int64_t(points[i].x) + dc.origin.x, int64_t(points[i].y) + dc.origin.y);
        return TRUE;
    });
}

PLATFORM_API int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    if (!rect) return 0;
    return WithDc(hdc, 0, [&](Dc& dc) {
        auto object = std::static_pointer_cast<Brush>(FindObject(brush, OBJ_BRUSH));
        if (!object) return 0;
        if (!object->null) Raster(dc.Target(), dc.clip).Fill(dc.ToTarget(*rect), object->color, R2_COPYPEN);
        return 1;
    });
}

PLATFORM_API BOOL InvertRect(HDC hdc, const RECT* rect)
{
    if (!rect) return FALSE;
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        Raster(dc.Target(), dc.clip).Fill(dc.ToTarget(*rect), 0, R2_NOT);
        return TRUE;
    });
}

namespace {

bool Visible(const Dc& dc, int x, int y)
{
    for (const RECT& c : dc.clip)
        if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return true;
    return false;
}

} // namespace

PLATFORM_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    return WithDc(hdc, COLORREF(CLR_INVALID), [&](Dc& dc) {
        int64_t tx = int64_t(x) + dc.origin.x, ty = int64_t(y) + dc.origin.y;
        if (tx < INT32_MIN || tx > INT32_MAX || ty < INT32_MIN || ty > INT32_MAX ||
            !Visible(dc, int(tx), int(ty)))
            return COLORREF(CLR_INVALID);
        dc.Target().Row(int(ty))[tx] = PixelFromColorRef(color);
        return color & 0xFFFFFFu;
    });
}

PLATFORM_API COLORREF GetPixel(HDC hdc, int x, int y)
{
    return WithDc(hdc, COLORREF(CLR_INVALID), [&](Dc& dc) {
        int64_t tx = int64_t(x) + dc.origin.x, ty = int64_t(y) + dc.origin.y;
        if (tx < INT32_MIN || tx > INT32_MAX || ty < INT32_MIN || ty > INT32_MAX ||
            !Visible(dc, int(tx), int(ty)))
            return COLORREF(CLR_INVALID);
        return ColorRefFromPixel(dc.Target().Row(int(ty))[tx]);
    });
}
