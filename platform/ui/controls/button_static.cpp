// The static text and push button controls.
#include "ui/window/builtin.h"
#include "ui/controls/dialog.h"
#include "ui/window/paint.h"
#include "ui/gdi/shell_font.h"
#include "ui/window/text.h"

namespace platform::ui {

namespace {

// Returns a copy made under the window lock, so painting can use the text after the lock is
// released. A window that no longer exists gives an empty string.
std::u16string TextOf(HWND hwnd)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    return w ? w->text : std::u16string();
}

// A button's own state, hung on its Window as control data by EnsureData and fetched by ButtonProc
// through ControlOf.
struct ButtonData : ControlData {
    bool pressed = false;
};

// WM_COMMAND carries the control id in the low word and the code in the high word. The send is
// synchronous, so the parent's handler may destroy the button before this returns; callers must
// not touch its data afterwards.
void Notify(HWND control, UINT code)
{
    HWND parent = GetParent(control);
    if (parent) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), LPARAM(control));
}

void PaintStatic(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(hwnd, &r);
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    UINT format = DT_WORDBREAK | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
    // The low four bits hold one alternative, not separate flags, so they are compared as a value.
    // Left alignment is the default and needs no format flag.
    if ((style & 0xF) == SS_CENTER) format |= DT_CENTER;
    else if ((style & 0xF) == SS_RIGHT) format |= DT_RIGHT;
    COLORREF color = IsWindowEnabled(hwnd) ? SystemColor(kColorWindowText) : SystemColor(kColorGrayText);
    DrawLabel(dc, TextOf(hwnd), r, color, format, ControlFont(hwnd));
    EndPaint(hwnd, &ps);
}

bool IsDefault(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON; }

void PaintButton(HWND hwnd, const ButtonData& b)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(hwnd, &r);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    FillColor(dc, r, b.pressed ? SystemColor(kColorHighlight) : SystemColor(kColorBtnFace));
    FrameColor(dc, r, SystemColor(kColorWindowFrame));
    // The default button gets a second frame one pixel inside the first, which makes its border
    // look thicker.
    if (IsDefault(hwnd)) FrameColor(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, SystemColor(kColorWindowFrame));
    // Disabled takes precedence over pressed for the text colour.
    COLORREF color = !enabled ? SystemColor(kColorGrayText)
                     : b.pressed ? SystemColor(kColorHighlightText)
                                 : SystemColor(kColorBtnText);
    DrawLabel(dc, TextOf(hwnd), r, color, DT_CENTER | DT_VCENTER | DT_SINGLELINE, ControlFont(hwnd));
    EndPaint(hwnd, &ps);
}

void SetPressed(HWND hwnd, ButtonData& b, bool pressed)
{
    // Mouse moves during a drag arrive in a stream; repainting only on a real change avoids
    // redrawing the face for each of them.
    if (b.pressed == pressed) return;
    b.pressed = pressed;
    InvalidateRect(hwnd, nullptr, TRUE);
}

bool Inside(HWND hwnd, LPARAM lParam)
{
    RECT r;
    GetClientRect(hwnd, &r);
    // The words are read as signed because a captured mouse can be left of or above the button:
    // 0xFFFB must mean -5, not 65531.
    return PtInRect(&r, POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}) != FALSE;
}

void EnsureData(HWND hwnd)
{
    std::lock_guard lock(TheWindows().lock);
    // Data already present is kept, so a repeated call does not reset the pressed state.
    if (Window* w = FindLocked(hwnd))
        if (!w->control) w->control = std::make_unique<ButtonData>();
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: PaintStatic(hwnd); return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_SETTEXT: {
        // The default handler stores the new text first; the repaint then picks it up through
        // TextOf.
        LRESULT r = DefWindowProcW(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The data is made at WM_NCCREATE, before painting or input can arrive. Messages sent earlier
    // find none and get default handling below.
    if (message == WM_NCCREATE) EnsureData(hwnd);
    auto* b = ControlOf<ButtonData>(hwnd);
    if (!b) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: PaintButton(hwnd, *b); return 0;
    case WM_GETDLGCODE: return DLGC_BUTTON | (IsDefault(hwnd) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_LBUTTONDOWN:
    // A double click replaces the second press of a fast pair, so it is treated as a press;
    // otherwise that second click would be lost.
    case WM_LBUTTONDBLCLK:
        SetFocus(hwnd);
        // Capture keeps moves and the release coming here while the pointer is outside the button.
        SetCapture(hwnd);
        SetPressed(hwnd, *b, true);
        return 0;
    case WM_MOUSEMOVE:
        // Dragging off the button releases the face and dragging back presses it again, so the
        // user can cancel by letting go outside.
        if (GetCapture() == hwnd) SetPressed(hwnd, *b, Inside(hwnd, lParam));
        return 0;
    case WM_LBUTTONUP: {
        if (GetCapture() != hwnd) return 0;
        // Decided before capture is released, because WM_CAPTURECHANGED clears pressed and the
        // click would be lost. The notification goes last, once the button's own state is settled.
        bool click = b->pressed && Inside(hwnd, lParam);
        ReleaseCapture();  // WM_CAPTURECHANGED releases the face
        SetPressed(hwnd, *b, false);
        if (click) Notify(hwnd, BN_CLICKED);
        return 0;
    }
    // Also covers capture taken by another window: the face is released, and the later button-up
    // is ignored because capture is gone.
    case WM_CAPTURECHANGED: SetPressed(hwnd, *b, false); return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) Notify(hwnd, BN_CLICKED);
        return 0;
    case BM_CLICK: Notify(hwnd, BN_CLICKED); return 0;
    case WM_SETTEXT:
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        // Default handling runs first so that the repaint shows the new text or state.
        LRESULT r = DefWindowProcW(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::ui
