// Tracking a popup menu: its windows, the nested loop, stylus and keys.
//
// The first level's window holds the stylus capture for the whole run, so
// every press, move and release comes to it wherever it lands; the levels
// are hit-tested in screen pixels, deepest first. The release of the press
// that opened the menu (a tap and hold) is ignored: only a release after a
// press made while the menu is up chooses an item.
#include "ui/window/builtin.h"
#include "ui/shell/menu.h"
#include "ui/window/message_queue.h"
#include "ui/window/paint.h"
#include "ui/gdi/shell_font.h"

#include <algorithm>

namespace platform::ui {

namespace {

// Runs a popup menu from opening to choice inside one blocking call. TrackMenu measures and places
// the first level, gives its window the capture and pumps messages until a choice, a cancel, a
// quit or the loss of owner or capture ends the loop. Stylus points go to the level under them and
// keys to the deepest level; both lead to Activate, which opens a submenu or records the item's
// id. The open levels form a stack with one window each, and PaintLevel finds its level through
// g_tracker.
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 7;
constexpr int kTextLeft = 8;
constexpr int kArrowSpace = 18;
constexpr int kMinWidth = 60;

// The items and rects run parallel: rects[i] belongs to items[i], so both must come from the same
// reading of the menu.
struct Level {
    HMENU menu = nullptr;
    HWND window = nullptr;
    std::vector<MenuItem> items;
    std::vector<RECT> rects;  // client coordinates of each item
    RECT screen{};
    int highlight = -1;
};

// When done is set while chosen is still 0, the menu was cancelled; only Choose stores an id.
struct Tracker {
    std::vector<Level> levels;
    bool done = false;
    UINT chosen = 0;
    bool sawDown = false;
};

// The menu being tracked; the screen thread only.
Tracker* g_tracker = nullptr;

HFONT MenuFont() { return ShellFont(9); }

bool Selectable(const MenuItem& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

// Stacks the items from the top and appends to rects, which must come in empty. An item, a
// separator and an item start at 0, 20 and 27 and end at 47, so the window is 49 high; a widest
// label of 70 pixels gives 70 + 8 + 18 = 96, or 98 with the border.
SIZE Measure(const std::vector<MenuItem>& items, std::vector<RECT>* rects)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    int width = kMinWidth, y = 0;
    for (const MenuItem& item : items) {
        int h = (item.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
        rects->push_back(RECT{0, y, 0, y + h});
        y += h;
        SIZE s{};
        if (!item.text.empty()) GetTextExtentPoint32W(dc, item.text.c_str(), int(item.text.size()), &s);
        width = std::max<int>(width, s.cx + kTextLeft + kArrowSpace);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The common width is known only after the last label, so the right edges are filled in here.
    for (RECT& r : *rects) r.right = width;
    return SIZE{width + 2, y + 2};  // plus the border
}

RECT Screen()
{
    std::lock_guard lock(TheWindows().lock);
    return ScreenRectLocked();
}

// Places a menu of the size at the point by the TPM_ flags, kept on screen.
RECT Place(SIZE size, UINT flags, int x, int y)
{
    RECT s = Screen();
    int left = x, top = y;
    if (flags & TPM_RIGHTALIGN) left = x - size.cx;
    else if (flags & TPM_CENTERALIGN) left = x - size.cx / 2;
    if (flags & TPM_BOTTOMALIGN) top = y - size.cy;
    else if (flags & TPM_VCENTERALIGN) top = y - size.cy / 2;
    // A menu that would run off the bottom flips above the point if it fits there, else it rests
    // on the bottom edge. With a screen bottom of 320, y = 300 and a height of 62, top becomes
    // 238.
    if (top + size.cy > s.bottom) top = (y - size.cy >= 0) ? y - size.cy : s.bottom - size.cy;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires; a menu
    // larger than the screen starts at 0 and is cut off at the far side.
    left = std::clamp<int>(left, 0, std::max<int>(0, s.right - size.cx));
    top = std::clamp<int>(top, 0, std::max<int>(0, s.bottom - size.cy));
    return RECT{left, top, left + size.cx, top + size.cy};
}

// Closes the deepest window first. While the loop runs, callers pass at least 1, so the first
// level, which holds the capture, stays in place; only TrackMenu passes 0.
void CloseFrom(Tracker& t, size_t level)
{
    while (t.levels.size() > level) {
        DestroyWindow(t.levels.back().window);
        t.levels.pop_back();
    }
}

// Uses only the left and top of place and measures the size again from the items it has just read.
// On failure the stack is as it was before.
bool Open(Tracker& t, HMENU menu, const RECT& place)
{
    Level level;
    level.menu = menu;
    if (!MenuItems(menu, &level.items) || level.items.empty()) return false;
    SIZE size = Measure(level.items, &level.rects);
    level.screen = RECT{place.left, place.top, place.left + size.cx, place.top + size.cy};
    t.levels.push_back(level);
    HWND w = CreateWindowWithRole(Role::PopupMenu, WS_EX_TOPMOST, kPopupMenuClass, u"",
                                  WS_POPUP | WS_BORDER | WS_VISIBLE, place.left, place.top, size.cx, size.cy,
                                  nullptr, nullptr, nullptr, nullptr);
    if (!w) {
        t.levels.pop_back();
        return false;
    }
    t.levels.back().window = w;
    return true;
}

// A submenu opens beside its item: to the right, or to the left when the
// screen ends.
void OpenSubmenu(Tracker& t, size_t level, int item)
{
    CloseFrom(t, level + 1);
    const Level& l = t.levels[level];
    // The handle is copied because Open pushes onto t.levels, which may reallocate and leave l
    // dangling; l must not be used after that call.
    HMENU sub = l.items[size_t(item)].submenu;
    std::vector<RECT> rects;
    std::vector<MenuItem> items;
    if (!MenuItems(sub, &items) || items.empty()) return;
    SIZE size = Measure(items, &rects);
    RECT s = Screen();
    // Overlaps the parent by two pixels. On a 240 wide screen, a parent from 100 to 180 and a
    // submenu 98 wide give 178 + 98 = 276, too far, so left becomes 100 - 98 + 2 = 4.
    int left = l.screen.right - 2;
    if (left + size.cx > s.right) left = std::max<int>(0, l.screen.left - size.cx + 2);
    // Both windows have a one-pixel border, so without clamping the submenu's first item lines up
    // with its parent item.
    int top = l.screen.top + l.rects[size_t(item)].top;
    top = std::clamp<int>(top, 0, std::max<int>(0, s.bottom - size.cy));
    Open(t, sub, RECT{left, top, left + size.cx, top + size.cy});
}

void Highlight(Tracker& t, size_t level, int item)
{
    Level& l = t.levels[level];
    // Stylus moves within one item end here and cause no repaint.
    if (l.highlight == item) return;
    l.highlight = item;
    InvalidateRect(l.window, nullptr, TRUE);
}

// The deepest level and item under a screen point.
bool HitTest(const Tracker& t, POINT p, size_t* level, int* item)
{
    for (size_t i = t.levels.size(); i-- > 0;) {
        const Level& l = t.levels[i];
        if (!PtInRect(&l.screen, p)) continue;
        *level = i;
        *item = -1;
        // The screen rectangle includes the border but the item rectangles do not, hence the extra
        // 1. A point on the border hits the level with item -1.
        POINT c{p.x - l.screen.left - 1, p.y - l.screen.top - 1};
        for (size_t k = 0; k < l.rects.size(); ++k)
            if (PtInRect(&l.rects[k], c)) *item = int(k);
        return true;
    }
    return false;
}

void Choose(Tracker& t, const MenuItem& item)
{
    t.chosen = item.id;
    t.done = true;
}

// Opens or chooses the item, as a tap or Enter does.
void Activate(Tracker& t, size_t level, int item)
{
    const MenuItem& it = t.levels[level].items[size_t(item)];
    // A disabled item neither chooses nor cancels; the menu stays up.
    if (!Selectable(it)) return;
    if (it.flags & MF_POPUP) OpenSubmenu(t, level, item);
    else Choose(t, it);
}

void Stylus(Tracker& t, UINT message, POINT p)
{
    size_t level = 0;
    int item = -1;
    bool hit = HitTest(t, p, &level, &item);
    // A quick second tap can arrive as a double click in place of a press, so both count as a
    // press.
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
        t.sawDown = true;
        if (!hit) {
            t.done = true;  // a tap outside cancels
            return;
        }
        CloseFrom(t, level + 2);
        Highlight(t, level, item);
        // A submenu opens on the press, so the release below skips popup items. A press on
        // anything else closes the levels deeper than the one hit.
        if (item >= 0 && (t.levels[level].items[size_t(item)].flags & MF_POPUP)) Activate(t, level, item);
        else CloseFrom(t, level + 1);
    } else if (message == WM_MOUSEMOVE) {
        if (hit) Highlight(t, level, item);
    } else if (message == WM_LBUTTONUP) {
        // The item under the stylus at release counts, not the one pressed, so the user can slide
        // to another item before lifting.
        if (t.sawDown && hit && item >= 0 && !(t.levels[level].items[size_t(item)].flags & MF_POPUP))
            Activate(t, level, item);
    }
}

// The next item up or down that is not a separator, wrapping around.
int Step(const Level& l, int from, int direction)
{
    int n = int(l.items.size());
    // With nothing highlighted, the start lies just outside the list: for n = 3, down gives (-1 +
    // 1 + 3) % 3 = 0 and up gives (3 - 1 + 3) % 3 = 2. At most n steps are tried, so a menu of
    // separators returns from unchanged.
    int i = from >= 0 ? from : (direction > 0 ? -1 : n);
    for (int k = 0; k < n; ++k) {
        i = (i + direction + n) % n;
        if (!(l.items[size_t(i)].flags & MF_SEPARATOR)) return i;
    }
    return from;
}

void Key(Tracker& t, WPARAM key)
{
    size_t level = t.levels.size() - 1;
    Level& l = t.levels[level];
    switch (key) {
    case VK_UP: Highlight(t, level, Step(l, l.highlight, -1)); break;
    case VK_DOWN: Highlight(t, level, Step(l, l.highlight, +1)); break;
    case VK_RIGHT:
        if (l.highlight >= 0 && (l.items[size_t(l.highlight)].flags & MF_POPUP)) Activate(t, level, l.highlight);
        break;
    case VK_LEFT:
        if (level > 0) CloseFrom(t, level);
        break;
    case VK_RETURN:
        if (l.highlight >= 0) Activate(t, level, l.highlight);
        break;
    case VK_ESCAPE:
        if (level > 0) CloseFrom(t, level);
        else t.done = true;
        break;
    default: break;
    }
}

bool IsStylus(UINT m)
{
    return m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_MOUSEMOVE || m == WM_LBUTTONDBLCLK;
}

void RunLoop(Tracker& t, HWND owner)
{
    while (!t.done) {
        MSG msg;
        if (!NextMessage(&msg, nullptr, 0, 0, PM_REMOVE, true)) continue;
        if (msg.message == WM_QUIT) {
            // Posted again so that the caller's own message loop also sees the quit.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (IsStylus(msg.message)) {
            // The casts keep the sign: under capture, a point left of or above the window has
            // negative coordinates, such as 0xFFFB for -5.
            POINT p{short(LOWORD(msg.lParam)), short(HIWORD(msg.lParam))};
            MapWindowPoints(msg.hwnd, nullptr, &p, 1);
            Stylus(t, msg.message, p);
            continue;
        }
        if (msg.message == WM_KEYDOWN) {
            Key(t, msg.wParam);
            continue;
        }
        // Swallowed, so that keys used in the menu do not also reach the focused window.
        if (msg.message == WM_KEYUP || msg.message == WM_CHAR) continue;
        DispatchMessageW(&msg);
        // A dispatched handler may have destroyed the owner or taken the capture; the menu then
        // ends with nothing chosen.
        if (!IsWindow(owner) || GetCapture() != t.levels.front().window) break;
    }
}

void PaintLevel(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    const Level* level = nullptr;
    if (g_tracker)
        for (const Level& l : g_tracker->levels)
            if (l.window == hwnd) level = &l;
    if (level) {
        for (size_t i = 0; i < level->items.size(); ++i) {
            const MenuItem& item = level->items[i];
            RECT r = level->rects[i];
            if (item.flags & MF_SEPARATOR) {
                int mid = (r.top + r.bottom) / 2;
                FillColor(dc, RECT{r.left + 2, mid, r.right - 2, mid + 1}, SystemColor(kColorBtnShadow));
                continue;
            }
            // Step can land on a greyed item, which keeps its highlight index but is not drawn
            // lit.
            bool lit = int(i) == level->highlight && Selectable(item);
            if (lit) FillColor(dc, r, SystemColor(kColorHighlight));
            COLORREF color = !Selectable(item) ? SystemColor(kColorGrayText)
                             : lit             ? SystemColor(kColorHighlightText)
                                               : SystemColor(kColorWindowText);
            RECT text{r.left + kTextLeft, r.top, r.right - kArrowSpace, r.bottom};
            DrawLabel(dc, item.text, text, color, DT_LEFT | DT_VCENTER | DT_SINGLELINE, MenuFont());
            if (item.flags & MF_CHECKED) {
                // A tick in the gutter left of the label, two pixels thick.
                int x = r.left + 1, cy = (r.top + r.bottom) / 2;
                // The tick fills columns 1 to 7, just left of the label at kTextLeft.
                for (int k = 0; k < 3; ++k) FillColor(dc, RECT{x + k, cy - 1 + k, x + k + 1, cy + 1 + k}, color);
                for (int k = 0; k < 4; ++k) FillColor(dc, RECT{x + 3 + k, cy - k, x + 4 + k, cy + 2 - k}, color);
            }
            if (item.flags & MF_POPUP) {
                // A small right-pointing triangle.
                int cx = r.right - 10, cy = (r.top + r.bottom) / 2;
                // The columns are 7, 5, 3 and 1 pixels high, inside the space kArrowSpace
                // reserves.
                for (int k = 0; k < 4; ++k) FillColor(dc, RECT{cx + k, cy - 3 + k, cx + k + 1, cy + 4 - k}, color);
            }
        }
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

UINT TrackMenu(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    // A handler run by the nested loop can call back into here; it gets 0, the same as a cancel.
    if (g_tracker) return 0;  // one menu at a time
    std::vector<MenuItem> items;
    std::vector<RECT> rects;
    if (!MenuItems(menu, &items) || items.empty()) return 0;
    Tracker t;
    g_tracker = &t;
    if (!Open(t, menu, Place(Measure(items, &rects), flags, x, y))) {
        g_tracker = nullptr;
        return 0;
    }
    SetCapture(t.levels.front().window);
    RunLoop(t, owner);
    // Released only if still held here, since a handler may have given the capture to another
    // window.
    if (GetCapture() == t.levels.front().window) ReleaseCapture();
    CloseFrom(t, 0);
    // The tracker is a local, so the pointer must be cleared before returning.
    g_tracker = nullptr;
    return t.chosen;
}

LRESULT CALLBACK PopupMenuProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PaintLevel(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace platform::ui
