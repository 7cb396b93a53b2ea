// The rectangle helpers and TranslateMessage.
#include "ui/window/region.h"

#include <platform/kernel.h>
#include <platform/winuser.h>

#include <algorithm>

using namespace platform::ui;

// Implements the published rectangle calls as null-checked wrappers over the helpers of region.h,
// and turns a few control keys into WM_CHAR. The rectangle calls keep no state, and a null pointer
// yields FALSE, except that IsRectEmpty counts it as empty.
PLATFORM_API BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

PLATFORM_API BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

PLATFORM_API BOOL CopyRect(LPRECT dst, const RECT* src)
{
    if (!dst || !src) return FALSE;
    *dst = *src;
    return TRUE;
}

PLATFORM_API BOOL IsRectEmpty(const RECT* rect) { return !rect || RectEmpty(*rect) ? TRUE : FALSE; }

PLATFORM_API BOOL PtInRect(const RECT* rect, POINT point)
{
    return rect && RectContains(*rect, point.x, point.y) ? TRUE : FALSE;
}

PLATFORM_API BOOL OffsetRect(LPRECT rect, int dx, int dy)
{
    if (!rect) return FALSE;
    *rect = RectOffset(*rect, dx, dy);
    return TRUE;
}

// Negative amounts shrink, possibly past zero: {10, 10, 20, 20} with dx and dy of -6 becomes {16,
// 16, 14, 14}, which RectEmpty treats as empty.
PLATFORM_API BOOL InflateRect(LPRECT rect, int dx, int dy)
{
    if (!rect) return FALSE;
    *rect = RECT{rect->left - dx, rect->top - dy, rect->right + dx, rect->bottom + dy};
    return TRUE;
}

PLATFORM_API BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b) return FALSE;
    *dst = RectIntersect(*a, *b);
    return RectEmpty(*dst) ? FALSE : TRUE;
}

PLATFORM_API BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b) return FALSE;
    // An empty operand is left out, or its edges would stretch the result: {0, 0, 0, 0} joined
    // with {50, 50, 60, 60} must not reach back to the origin.
    if (RectEmpty(*a)) *dst = *b;
    else if (RectEmpty(*b)) *dst = *a;
    else
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    if (RectEmpty(*dst)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    return TRUE;
}

PLATFORM_API BOOL EqualRect(const RECT* a, const RECT* b)
{
    if (!a || !b) return FALSE;
    // Compares edges, not areas, so two empty rectangles with different edges are unequal.
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// Printable characters come from the presenter as WM_CHAR of their own (it
// knows the keyboard layout); the control keys get theirs here.
PLATFORM_API BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    WPARAM key = msg->wParam;
    if (key != VK_RETURN && key != VK_BACK && key != VK_ESCAPE && key != VK_TAB) return FALSE;
    // These four virtual key codes equal their ASCII control characters, so the key serves as the
    // character unchanged.
    return PostMessageW(msg->hwnd, WM_CHAR, key, msg->lParam);
}
