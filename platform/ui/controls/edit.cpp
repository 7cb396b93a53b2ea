// The single-line edit box: typing at the caret, Backspace and Delete, the
// caret keys, the text through WM_SETTEXT/WM_GETTEXT, EN_CHANGE to the parent.
// The text scrolls sideways to keep the caret in view.
#include "ui/window/builtin.h"
#include "ui/controls/dialog.h"
#include "ui/window/paint.h"
#include "ui/gdi/shell_font.h"
#include "ui/window/text.h"

#include <algorithm>

namespace platform::ui {

namespace {

// Runs a one-line text box whose text lives in the window record and whose caret, scroll offset
// and limit live in an EditData. Create attaches that state at WM_NCCREATE, and EditProc hands
// messages to the default procedure when it is absent. Typing and deleting work on a copy from
// TextOf and end in Changed, which stores the text, scrolls, repaints and tells the parent. Moving
// the caret only scrolls and repaints.
struct EditData : ControlData {
    // An index between characters, from 0 to the text's length; it is clamped before use because
    // the text may have become shorter.
    size_t caret = 0;
    int scroll = 0;  // pixels of text hidden on the left
    bool focused = false;
    size_t limit = 0x7FFE;
};

std::u16string TextOf(HWND hwnd)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    return w ? w->text : std::u16string();
}

void StoreText(HWND hwnd, const std::u16string& text)
{
    std::lock_guard lock(TheWindows().lock);
    if (Window* w = FindLocked(hwnd)) w->text = text;
}

int Extent(HWND hwnd, const std::u16string& text, size_t count)
{
    if (count == 0) return 0;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, ControlFont(hwnd));
    SIZE s{};
    GetTextExtentPoint32W(dc, text.c_str(), int(count), &s);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return s.cx;
}

void KeepCaretVisible(HWND hwnd, EditData& e, const std::u16string& text)
{
    RECT r;
    GetClientRect(hwnd, &r);
    // The 4 stands for the two-pixel margins that Paint clips to on either side.
    int width = std::max<int>(1, r.right - 4);
    int x = Extent(hwnd, text, e.caret);
    // Scrolls just far enough: with width 96, a caret at 130 sets the scroll to 34, and moving it
    // back to 20 then sets it to 20.
    if (x - e.scroll > width) e.scroll = x - width;
    if (x - e.scroll < 0) e.scroll = x;
}

void Changed(HWND hwnd, EditData& e, const std::u16string& text)
{
    StoreText(hwnd, text);
    KeepCaretVisible(hwnd, e, text);
    InvalidateRect(hwnd, nullptr, TRUE);
    HWND parent = GetParent(hwnd);
    // Sent last, so the parent finds the new text in place. Its handler may do anything, and
    // nothing here uses the control afterwards.
    if (parent) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), EN_CHANGE), LPARAM(hwnd));
}

void Char(HWND hwnd, EditData& e, WCHAR c)
{
    std::u16string text = TextOf(hwnd);
    e.caret = std::min(e.caret, text.size());
    if (c == VK_BACK) {
        if (e.caret == 0) return;
        // Removes the character before the caret: in abc with the caret at 2, index 1 goes and ac
        // is left with the caret at 1.
        text.erase(--e.caret, 1);
    } else if (c >= 0x20 && c != 0x7F) {
        // Typing into a full box is dropped without a notification.
        if (text.size() >= e.limit) return;
        text.insert(e.caret++, 1, c);
    } else {
        return;  // Enter, Tab, Escape and other controls are not text
    }
    Changed(hwnd, e, text);
}

void Key(HWND hwnd, EditData& e, WPARAM key)
{
    std::u16string text = TextOf(hwnd);
    e.caret = std::min(e.caret, text.size());
    switch (key) {
    case VK_LEFT: if (e.caret > 0) --e.caret; break;
    case VK_RIGHT: if (e.caret < text.size()) ++e.caret; break;
    case VK_HOME: e.caret = 0; break;
    case VK_END: e.caret = text.size(); break;
    case VK_DELETE:
        if (e.caret < text.size()) {
            text.erase(e.caret, 1);
            Changed(hwnd, e, text);
        }
        // Changed has already scrolled and repainted.
        return;
    default: return;
    }
    KeepCaretVisible(hwnd, e, text);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Paint(HWND hwnd, EditData& e)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(hwnd, &r);
    std::u16string text = TextOf(hwnd);
    // The text starts left of the box by the scroll offset, and the wide right edge leaves room
    // for long text; the clip below hides what sticks out.
    RECT area{2 - e.scroll, 0, r.right + 4096, r.bottom};
    IntersectClipRect(dc, 2, 0, r.right - 2, r.bottom);
    COLORREF color = IsWindowEnabled(hwnd) ? SystemColor(kColorWindowText) : SystemColor(kColorGrayText);
    DrawLabel(dc, text, area, color, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, ControlFont(hwnd));
    if (e.focused) {
        // The same origin as the text, so the caret stands at the character it belongs to.
        int x = 2 - e.scroll + Extent(hwnd, text, std::min(e.caret, text.size()));
        FillColor(dc, RECT{x, 2, x + 1, r.bottom - 2}, SystemColor(kColorWindowText));
    }
    EndPaint(hwnd, &ps);
}

void Create(HWND hwnd)
{
    std::lock_guard lock(TheWindows().lock);
    if (Window* w = FindLocked(hwnd)) {
        auto e = std::make_unique<EditData>();
        e->caret = w->text.size();
        w->control = std::move(e);
    }
}

}  // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Must come before the lookup, which finds nothing until the state is attached.
    if (message == WM_NCCREATE) Create(hwnd);
    auto* e = ControlOf<EditData>(hwnd);
    if (!e) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: Paint(hwnd, *e); return 0;
    // Neither Tab nor all keys are asked for, so IsDialogMessageW still acts on Tab, Enter and
    // Escape.
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_CHAR: Char(hwnd, *e, WCHAR(wParam)); return 0;
    case WM_KEYDOWN: Key(hwnd, *e, wParam); return 0;
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        e->focused = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETTEXT: {
        // Cut to the same limit as typed text; the parent gets no EN_CHANGE from this path.
        std::u16string text = ToText(reinterpret_cast<LPCWSTR>(lParam)).substr(0, e->limit);
        StoreText(hwnd, text);
        e->caret = text.size();
        e->scroll = 0;
        KeepCaretVisible(hwnd, *e, text);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    // There is no selection range, so both ends are the caret.
    case EM_GETSEL: return MAKELRESULT(e->caret, e->caret);
    case EM_SETSEL:
        // Only the end of the range is used, and a negative end puts the caret after the last
        // character.
        e->caret = std::min<size_t>(size_t(LONG(lParam) < 0 ? 0x7FFFFFFF : lParam), TextOf(hwnd).size());
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_LIMITTEXT: e->limit = wParam ? size_t(wParam) : 0x7FFE; return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::ui
