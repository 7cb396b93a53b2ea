// The list box: items with text and data, single selection, sorting without
// case (LBS_SORT), notifications (LBS_NOTIFY), taps, double taps, keys and a
// vertical scroll bar (WS_VSCROLL).
#include "ui/window/builtin.h"
#include "ui/controls/dialog.h"
#include "ui/window/paint.h"
#include "ui/gdi/shell_font.h"
#include "ui/window/text.h"

#include <algorithm>

namespace platform::ui {

namespace {

// Width in pixels of the strip that ListArea takes off the right edge and that Paint and Tap treat
// as the scroll bar.
constexpr int kScrollWidth = 10;

struct Item {
    std::u16string text;
    LPARAM data = 0;
};

// Per-window state, reached through ControlOf. selection is -1 or an index into items; top is the
// first row drawn. Code that shrinks the list, resizes the window or changes the row height must
// run ClampTop afterwards.
struct ListData : ControlData {
    std::vector<Item> items;
    int selection = -1;
    int top = 0;
    int itemHeight = 16;
};

LONG Style(HWND hwnd) { return GetWindowLongW(hwnd, GWL_STYLE); }

// Tells the parent through WM_COMMAND: control id in the low word, code in the high word, list
// handle in lParam. The send is synchronous, so the parent may query the list before this returns.
void Notify(HWND hwnd, UINT code)
{
    if (!(Style(hwnd) & LBS_NOTIFY)) return;
    HWND parent = GetParent(hwnd);
    if (parent) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), LPARAM(hwnd));
}

// Returns the area left for rows and reports whether the bar is shown. With 16-pixel rows and a
// height of 160, ten items fit without a bar; an eleventh brings it up and narrows the rows by
// kScrollWidth.
RECT ListArea(HWND hwnd, const ListData& l, bool* scroll)
{
    RECT r;
    GetClientRect(hwnd, &r);
    int visible = std::max<int>(1, (r.bottom - r.top) / l.itemHeight);
    *scroll = (Style(hwnd) & WS_VSCROLL) && int(l.items.size()) > visible;
    if (*scroll) r.right -= kScrollWidth;
    return r;
}

int VisibleRows(HWND hwnd, const ListData& l)
{
    bool scroll;
    RECT r = ListArea(hwnd, l, &scroll);
    // Counts whole rows only, and at least 1, so paging still moves in a very low window.
    return std::max<int>(1, (r.bottom - r.top) / l.itemHeight);
}

void ClampTop(HWND hwnd, ListData& l)
{
    int rows = VisibleRows(hwnd, l);
    // The largest top leaves the last page full: 25 items in 10 rows give 15. When everything
    // fits, the inner max makes the limit 0.
    l.top = std::clamp(l.top, 0, std::max(0, int(l.items.size()) - rows));
}

void ShowSelection(HWND hwnd, ListData& l)
{
    if (l.selection < 0) return;
    int rows = VisibleRows(hwnd, l);
    // Scrolls as little as needed: a selection above the view becomes the first row, one below it
    // the last. With 10 rows, selecting item 12 from top 0 gives top 3.
    if (l.selection < l.top) l.top = l.selection;
    if (l.selection >= l.top + rows) l.top = l.selection - rows + 1;
    ClampTop(hwnd, l);
}

// Every selection change by index goes through here. Taps and keys pass notify as true, the LB_
// messages pass false. An index past the end becomes the last item, or -1 in an empty list; -1
// clears the selection.
void Select(HWND hwnd, ListData& l, int index, bool notify)
{
    if (index >= int(l.items.size())) index = int(l.items.size()) - 1;
    // An unchanged selection neither repaints nor notifies, so pressing Down on the last item is
    // silent.
    if (index == l.selection) return;
    l.selection = index;
    ShowSelection(hwnd, l);
    InvalidateRect(hwnd, nullptr, TRUE);
    // Comes last, so that a parent asking for LB_GETCURSEL from its handler gets the new index.
    if (notify) Notify(hwnd, LBN_SELCHANGE);
}

int InsertAt(ListData& l, int index, LPCWSTR text)
{
    Item item{ToText(text), 0};
    // A negative index, such as the -1 of LB_INSERTSTRING, means append.
    if (index < 0 || index > int(l.items.size())) index = int(l.items.size());
    l.items.insert(l.items.begin() + index, std::move(item));
    // Keeps the same item selected: with selection 2, inserting at 1 moves it to 3, while
    // inserting at 3 leaves it. No selection stays -1, as index is at least 0 here.
    if (l.selection >= index) ++l.selection;
    return index;
}

// Sorted insertion: after every item that does not compare greater.
int SortedIndex(const ListData& l, LPCWSTR text)
{
    std::u16string t = ToText(text);
    auto it = std::upper_bound(l.items.begin(), l.items.end(), t,
                               [](const std::u16string& a, const Item& b) { return CompareNoCase(a, b.text) < 0; });
    // Equal texts go after those already there, so they keep their order of arrival. The binary
    // search relies on the items already being in CompareNoCase order.
    return int(it - l.items.begin());
}

void Paint(HWND hwnd, ListData& l)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    bool scroll;
    RECT area = ListArea(hwnd, l, &scroll);
    HFONT font = ControlFont(hwnd);
    // The loop runs while a row starts above the bottom edge, so a last row that fits only in part
    // is drawn too, although VisibleRows leaves it out.
    for (int i = l.top, y = area.top; i < int(l.items.size()) && y < area.bottom; ++i, y += l.itemHeight) {
        RECT row{area.left, y, area.right, y + l.itemHeight};
        bool selected = i == l.selection;
        if (selected) FillColor(dc, row, SystemColor(kColorHighlight));
        RECT text{row.left + 2, row.top, row.right - 2, row.bottom};
        DrawLabel(dc, l.items[size_t(i)].text, text, selected ? SystemColor(kColorHighlightText) : SystemColor(kColorWindowText),
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, font);
    }
    if (scroll) {
        RECT track{area.right, area.top, area.right + kScrollWidth, area.bottom};
        FillColor(dc, track, SystemColor(kColorBtnFace));
        int rows = VisibleRows(hwnd, l), n = int(l.items.size());
        int h = track.bottom - track.top;
        // Thumb ends are proportional to the rows shown: with h 160, 40 items, top 10 and 10 rows
        // it runs from 40 to 80. The bar shows only when items outnumber rows, so n is not 0 here.
        int thumbTop = track.top + h * l.top / n, thumbBottom = track.top + h * std::min(n, l.top + rows) / n;
        // The thumb is kept at least 4 pixels high so that it stays visible in a long list.
        FillColor(dc, RECT{track.left + 1, thumbTop, track.right - 1, std::max(thumbBottom, thumbTop + 4)},
                  SystemColor(kColorBtnShadow));
    }
    EndPaint(hwnd, &ps);
}

// A tap: on the scroll bar it pages, on an item it selects.
int Tap(HWND hwnd, ListData& l, LPARAM lParam, bool* onItem)
{
    *onItem = false;
    bool scroll;
    RECT area = ListArea(hwnd, l, &scroll);
    // The coordinates are signed 16-bit values; without the cast to short, a point left of or
    // above the window would read as a large positive number.
    int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
    if (scroll && x >= area.right) {
        int rows = VisibleRows(hwnd, l), n = int(l.items.size());
        int thumbTop = (area.bottom - area.top) * l.top / n;
        // A tap above the thumb goes back one page; one on the thumb or below it goes forward.
        // ClampTop then stops it at either end.
        l.top += y < thumbTop ? -rows : rows;
        ClampTop(hwnd, l);
        InvalidateRect(hwnd, nullptr, TRUE);
        return -1;
    }
    // With top 5 and 16-pixel rows, y 35 gives 5 + 2 = 7.
    int index = l.top + (y - area.top) / l.itemHeight;
    // The test on y is needed because division truncates toward zero: y -5 would otherwise count
    // as the top row.
    if (y < area.top || index >= int(l.items.size())) return -1;
    *onItem = true;
    return index;
}

// Works out the new index and leaves repainting, scrolling and notification to Select. With
// nothing selected, Up and Down both start at item 0.
void Key(HWND hwnd, ListData& l, WPARAM key)
{
    int n = int(l.items.size());
    if (n == 0) return;
    int rows = VisibleRows(hwnd, l), s = l.selection;
    switch (key) {
    case VK_UP: s = s < 0 ? 0 : std::max(0, s - 1); break;
    case VK_DOWN: s = s < 0 ? 0 : std::min(n - 1, s + 1); break;
    case VK_HOME: s = 0; break;
    case VK_END: s = n - 1; break;
    case VK_PRIOR: s = std::max(0, s - rows); break;
    // The inner max turns "no selection" into row 0 before a page is added.
    case VK_NEXT: s = std::min(n - 1, std::max(0, s) + rows); break;
    default: return;
    }
    Select(hwnd, l, s, true);
}

void Create(HWND hwnd)
{
    // Allocated before the lock is taken. If the window is not found or already has a control, the
    // unused data is freed after the lock is released, as locals are destroyed in reverse order.
    auto data = std::make_unique<ListData>();
    std::lock_guard lock(TheWindows().lock);
    if (Window* w = FindLocked(hwnd))
        if (!w->control) w->control = std::move(data);
}

void SetFont(HWND hwnd, ListData& l, HFONT font)
{
    int bx, by;
    BaseUnits(font ? font : ShellFont(8), &bx, &by);
    // Two pixels are added to the font's vertical base unit, so 13 gives rows of 15. A new row
    // height changes how many rows fit, hence the ClampTop.
    l.itemHeight = by + 2;
    ClampTop(hwnd, l);
}

LRESULT Message(HWND hwnd, ListData& l, UINT message, WPARAM wParam, LPARAM lParam)
{
    int n = int(l.items.size());
    int index = int(wParam);
    // Computed once from the count on entry, so it must not be relied on after items change. It
    // has meaning only for messages whose wParam is an index.
    bool valid = index >= 0 && index < n;
    switch (message) {
    case LB_ADDSTRING: {
        int at = (Style(hwnd) & LBS_SORT) ? SortedIndex(l, reinterpret_cast<LPCWSTR>(lParam)) : n;
        InvalidateRect(hwnd, nullptr, TRUE);
        return InsertAt(l, at, reinterpret_cast<LPCWSTR>(lParam));
    }
    case LB_INSERTSTRING:
        if (index > n) return LB_ERR;
        InvalidateRect(hwnd, nullptr, TRUE);
        return InsertAt(l, index, reinterpret_cast<LPCWSTR>(lParam));
    case LB_DELETESTRING:
        if (!valid) return LB_ERR;
        l.items.erase(l.items.begin() + index);
        if (l.selection == index) l.selection = -1;
        else if (l.selection > index) --l.selection;
        // Must follow the erase, since the limit for top depends on the new item count.
        ClampTop(hwnd, l);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(l.items.size());
    case LB_RESETCONTENT:
        l.items.clear();
        l.selection = -1;
        l.top = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 1;  // the device answers 1
    case LB_SETITEMDATA:
        if (!valid) return LB_ERR;
        l.items[size_t(index)].data = lParam;
        return 0;
    case LB_GETITEMDATA: return valid ? l.items[size_t(index)].data : LB_ERR;
    case LB_GETCURSEL: return l.selection >= 0 ? l.selection : LB_ERR;
    case LB_SETCURSEL:
        if (index == -1 || !valid) {
            // Clearing with -1 also answers LB_ERR, as Windows does; any other invalid index
            // leaves the selection alone.
            if (index == -1) Select(hwnd, l, -1, false);
            return LB_ERR;
        }
        Select(hwnd, l, index, false);
        return index;
    case LB_GETSEL: return valid ? (index == l.selection ? 1 : 0) : LB_ERR;
    case LB_SETSEL:
        // Here the index is in lParam and wParam says whether to select. A wParam of 0 clears the
        // selection whichever valid index is given, and so does index -1.
        if (lParam != -1 && (lParam < 0 || lParam >= n)) return LB_ERR;
        Select(hwnd, l, wParam ? int(lParam) : -1, false);
        return 0;
    case LB_GETCOUNT: return n;
    case LB_GETTEXTLEN: return valid ? LRESULT(l.items[size_t(index)].text.size()) : LB_ERR;
    case LB_GETTEXT: {
        if (!valid || !lParam) return LB_ERR;
        const std::u16string& t = l.items[size_t(index)].text;
        // The published contract: the buffer holds LB_GETTEXTLEN + 1 characters.
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        std::copy(t.begin(), t.end(), out);
        out[t.size()] = 0;
        return LRESULT(t.size());
    }
    case LB_FINDSTRING: {
        std::u16string prefix = ToText(reinterpret_cast<LPCWSTR>(lParam));
        for (int k = 1; k <= n; ++k) {
            // The search starts after the item in wParam, wraps round and tries that item last.
            // Adding n keeps the sum from going negative for a start of -1: with k 1 it gives item
            // 0.
            int i = (int(wParam) + k + n) % n;
            const std::u16string& t = l.items[size_t(i)].text;
            if (t.size() >= prefix.size() && CompareNoCase(t.substr(0, prefix.size()), prefix) == 0) return i;
        }
        return LB_ERR;
    }
    case LB_GETTOPINDEX: return l.top;
    case LB_SETTOPINDEX:
        if (!valid) return LB_ERR;
        l.top = index;
        ClampTop(hwnd, l);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    default: return 0;
    }
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The state must exist before the look-up below. Messages that find no ListData fall through
    // to DefWindowProcW.
    if (message == WM_NCCREATE) Create(hwnd);
    auto* l = ControlOf<ListData>(hwnd);
    if (!l) return DefWindowProcW(hwnd, message, wParam, lParam);
    // Messages in this range that Message doesn't handle answer 0 and don't reach DefWindowProcW.
    // LB_GETITEMHEIGHT lies outside it and has its own case.
    if (message >= LB_ADDSTRING && message <= LB_SETITEMDATA) return Message(hwnd, *l, message, wParam, lParam);
    switch (message) {
    case LB_GETITEMHEIGHT: return l->itemHeight;
    case WM_CREATE: SetFont(hwnd, *l, nullptr); return 0;
    case WM_SETFONT:
        DefWindowProcW(hwnd, message, wParam, lParam);
        SetFont(hwnd, *l, HFONT(wParam));
        return 0;
    // A taller window can show more rows: 25 items with top 15 drop to top 5 when 10 rows become
    // 20.
    case WM_SIZE: ClampTop(hwnd, *l); return 0;
    case WM_PAINT: Paint(hwnd, *l); return 0;
    case WM_GETDLGCODE: {
        // Enter reaches the list box too: a dialog may act on it (WM_VKEYTOITEM).
        auto* msg = reinterpret_cast<const MSG*>(lParam);
        bool enter = msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN;
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (enter ? DLGC_WANTMESSAGE : 0);
    }
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        bool onItem;
        int i = Tap(hwnd, *l, lParam, &onItem);
        if (onItem) Select(hwnd, *l, i, true);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        bool onItem;
        int i = Tap(hwnd, *l, lParam, &onItem);
        if (!onItem) return 0;
        // If the first tap already selected this item, Select does nothing and the parent gets
        // LBN_DBLCLK alone.
        Select(hwnd, *l, i, true);
        Notify(hwnd, LBN_DBLCLK);
        return 0;
    }
    case WM_KEYDOWN: {
        if (Style(hwnd) & LBS_WANTKEYBOARDINPUT) {
            HWND parent = GetParent(hwnd);
            LRESULT r = parent ? SendMessageW(parent, WM_VKEYTOITEM, MAKEWPARAM(wParam, l->selection < 0 ? 0 : l->selection),
                                              LPARAM(hwnd))
                               : -1;
            // The parent's answer decides: -2 means it handled the key, 0 or more is the item to
            // select, and other negative values let Key act as usual.
            if (r == -2) return 0;
            if (r >= 0) {
                Select(hwnd, *l, int(r), true);
                return 0;
            }
        }
        Key(hwnd, *l, wParam);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::ui
