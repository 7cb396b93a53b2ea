// MessageBoxW: a small modal dialog centred in the work area, its caption in
// the top bar while it is in front, the text wrapped above its buttons.
#include "ui/window/builtin.h"
#include "ui/gdi/shell_font.h"
#include "ui/window/text.h"

#include <platform/kernel.h>
#include <platform/resources.h>

#include <algorithm>

using namespace platform;
using namespace platform::ui;

namespace {

// Ties the text item in the template to the GetDlgItem call in Layout.
constexpr int kTextId = 0xFFFF;
constexpr int kWidth = 220;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 22;

// Lives on the stack of MessageBoxW. BoxProc holds a pointer to it, which stays valid because the
// modal call returns only after the dialog has ended.
struct Box {
    std::u16string text;
    UINT type;
};

// Only the low four bits of type choose the buttons; other kinds get a single OK. MessageBoxW and
// Layout both call this, so the items created and the items placed have the same ids. The first
// one becomes the default button.
std::vector<int> Buttons(UINT type)
{
    switch (type & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    default: return {IDOK};
    }
}

int TextHeight(HWND dialog, const std::u16string& text, int width)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, ShellFont(8));
    RECT r{0, 0, width, 0};
    // DT_CALCRECT only measures: the width stays as the wrapping limit and r.bottom grows to the
    // text's height.
    DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // Empty text still gets a height of 13, so the layout keeps a text row.
    return std::max<int>(r.bottom - r.top, 13);
}

// Sizes the box to its text, in pixels, and centres it.
void Layout(HWND dialog, const Box& box)
{
    int inner = kWidth - 2 * kMargin;
    int textHeight = TextHeight(dialog, box.text, inner);
    // One 13-pixel line gives 8 + 13 + 8 + 22 + 8 + 2 = 61. The last 2 pixels are taken off again
    // when the buttons are placed.
    int height = kMargin + textHeight + kMargin + kButtonHeight + kMargin + 2;
    RECT area{0, 26, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int x = area.left + (area.right - area.left - kWidth) / 2;
    // The max keeps a box taller than the area starting at its top edge instead of above it.
    int y = area.top + std::max<int>(0, (area.bottom - area.top - height) / 2);
    MoveWindow(dialog, x, y, kWidth, height, TRUE);
    MoveWindow(GetDlgItem(dialog, kTextId), kMargin, kMargin, inner, textHeight, TRUE);
    std::vector<int> buttons = Buttons(box.type);
    int n = int(buttons.size());
    // Equal gaps before, between and after the buttons: one button gives (218 - 60) / 2 = 79; two
    // give 98 / 3 = 32, with left edges at 32 and 124.
    int gap = (kWidth - 2 - n * kButtonWidth) / (n + 1);
    for (int i = 0; i < n; ++i)
        MoveWindow(GetDlgItem(dialog, buttons[size_t(i)]), gap + i * (kButtonWidth + gap),
                   height - 2 - kMargin - kButtonHeight, kButtonWidth, kButtonHeight, TRUE);
}

INT_PTR CALLBACK BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const Box* box = reinterpret_cast<const Box*>(lParam);
        // Kept for WM_CLOSE, whose parameters don't carry the box.
        SetWindowLongPtrW(dialog, DWL_USER, lParam);
        Layout(dialog, *box);
        return TRUE;
    }
    case WM_COMMAND:
        // The id of the clicked button becomes the result of MessageBoxW.
        if (HIWORD(wParam) == BN_CLICKED) EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    case WM_CLOSE: {
        const Box* box = reinterpret_cast<const Box*>(GetWindowLongPtrW(dialog, DWL_USER));
        UINT kind = box ? (box->type & 0xF) : MB_OK;
        // Closing without a button answers as the mildest choice would: OK for an OK box, No for
        // Yes/No, Cancel otherwise. Without a stored box it counts as MB_OK.
        EndDialog(dialog, kind == MB_OK ? IDOK : kind == MB_YESNO ? IDNO : IDCANCEL);
        return TRUE;
    }
    default: return FALSE;
    }
}

LPCWSTR ButtonText(int id)
{
    switch (id) {
    case IDCANCEL: return u"Cancel";
    case IDYES: return u"Yes";
    case IDNO: return u"No";
    default: return u"OK";
    }
}

}  // namespace

PLATFORM_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    // A null owner is allowed; only a handle that names no window is refused.
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    Box box{ToText(text), type};
    // Sizes in the template are rough; WM_INITDIALOG lays the box out in pixels.
    PlatformDialogTemplate t(WS_POPUP | WS_BORDER, 0, 0, 140, 60, caption ? caption : u"Error", 8, u"Tahoma");
    t.AddItem(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 4, 4, 132, 24, kTextId, 0x0082, box.text.c_str());
    std::vector<int> buttons = Buttons(type);
    for (size_t i = 0; i < buttons.size(); ++i)
        t.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 4, 40, 40, 14,
                  WORD(buttons[i]), 0x0080, ButtonText(buttons[i]));
    INT_PTR result = DialogBoxIndirectParamW(nullptr, t.Data(), owner, BoxProc, LPARAM(&box));
    // Failure of the dialog call, reported as a negative number, becomes the 0 that MessageBoxW
    // returns on error.
    return result < 0 ? 0 : int(result);
}
