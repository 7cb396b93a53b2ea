// Dialog creation from templates, the modal loop and the dialog functions.
#include "ui/controls/dialog.h"

#include "ui/window/builtin.h"
#include "ui/controls/dialog_template.h"
#include "ui/window/message_queue.h"
#include "ui/window/resource_table.h"
#include "ui/gdi/shell_font.h"
#include "ui/window/text.h"

#include <platform/kernel.h>
#include <platform/resources.h>

#include <algorithm>

namespace platform::ui {

// Builds dialog windows from parsed templates, runs the nested loop that makes one modal, and
// supplies the message handling a dialog procedure falls back on. CreateDialogWindow attaches a
// DialogData to the window, stores the procedure, makes the controls and sends WM_INITDIALOG; a
// modeless dialog is then left to the calling program's loop, while a modal one goes on to
// RunModal. EndDialog records a result and a flag, which RunModal picks up on its next pass.
// Window records are read under TheWindows().lock, which is released before a message is sent.
void BaseUnits(HFONT font, int* x, int* y)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    // Both units must be above zero, since sizes are multiplied by them and a zero would collapse
    // the dialog and its controls.
    if (GetTextMetricsW(dc, &tm) && tm.tmAveCharWidth > 0 && tm.tmHeight > 0) {
        *x = tm.tmAveCharWidth;
        *y = tm.tmHeight;
    } else {
        *x = 6;
        *y = 13;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
}

// Measuring and drawing code both get their font here, which keeps a caret position in step with
// the drawn text.
HFONT ControlFont(HWND hwnd)
{
    if (HFONT f = HFONT(SendMessageW(hwnd, WM_GETFONT, 0, 0))) return f;
    return ShellFont(8);
}

namespace {

DialogData* DataOf(HWND dialog) { return ControlOf<DialogData>(dialog); }

// A null procedure sends DialogProc straight to the default handling. Messages that arrive during
// CreateWindowExW come before the procedure is stored.
DLGPROC ProcOf(HWND dialog) { return DLGPROC(GetWindowLongPtrW(dialog, DWL_DLGPROC)); }

// Messages whose answer is the procedure's return value, not DWL_MSGRESULT.
bool ReturnsDirectly(UINT message)
{
    return message == WM_INITDIALOG || message == WM_VKEYTOITEM || message == WM_CTLCOLORSTATIC ||
           message == 0x002F /* WM_CHARTOITEM */ || message == 0x0039 /* WM_COMPAREITEM */;
}

// Asks the direct children in z-order and takes the first that reports itself as the default push
// button; null when none does.
HWND DefaultButton(HWND dialog)
{
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return c;
    return nullptr;
}

LRESULT DefaultHandling(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Closing becomes a Cancel command, so the procedure decides what happens. It is posted, and
    // so handled after the current message.
    case WM_CLOSE: PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); return 0;
    // -1 tells the list box to carry out its own action for the key.
    case WM_VKEYTOITEM: return -1;
    // Reached only without a dialog procedure, because DialogProc returns that procedure's answer
    // directly. Zero keeps CreateDialogWindow from moving the focus.
    case WM_INITDIALOG: return 0;
    case DM_GETDEFID: {
        HWND b = DefaultButton(dialog);
        return b ? MAKELRESULT(GetDlgCtrlID(b), DC_HASDEFID) : 0;
    }
    // Frees the DialogData, so pointers from DataOf are dead afterwards. RunModal notices the
    // missing data and leaves its loop.
    case WM_NCDESTROY: {
        std::lock_guard lock(TheWindows().lock);
        if (Window* w = FindLocked(dialog)) w->control.reset();
        return 0;
    }
    default: return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

// Creates the controls of the template; false if one cannot be made.
bool CreateControls(HWND dialog, HINSTANCE instance, const DialogTemplateInfo& t, const DialogData& d)
{
    for (const DialogItemInfo& item : t.items) {
        RECT r{item.x, item.y, item.x + item.cx, item.y + item.cy};
        // The edges are scaled, not the sizes, so items that touch in the template still touch in
        // pixels. With baseX 6, x 1 and cx 1 give left 2 (1.5 rounded) and right 3, a width of 1,
        // where scaling cx alone would give 2.
        r = RECT{MulDiv(r.left, d.baseX, 4), MulDiv(r.top, d.baseY, 8), MulDiv(r.right, d.baseX, 4),
                 MulDiv(r.bottom, d.baseY, 8)};
        // An item is forced to be a child whatever its style says, and its id travels in the menu
        // argument. The creation data points into the template info, which must outlive this call.
        HWND c = CreateWindowExW(item.exStyle, item.className.c_str(), item.text.c_str(),
                                 (item.style | WS_CHILD) & ~DWORD(WS_POPUP), r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, dialog, HMENU(uintptr_t(item.id)), instance,
                                 item.creationData.empty() ? nullptr : (void*)item.creationData.data());
        // Controls already made stay in place here; CreateDialogWindow destroys the dialog and
        // they go with it.
        if (!c) return false;
        SendMessageW(c, WM_SETFONT, WPARAM(d.font), FALSE);
    }
    return true;
}

// Tests the control's own WS_VISIBLE bit, which works while the dialog itself is still hidden. The
// conditions match those of GetNextDlgTabItem.
HWND FirstTabStop(HWND dialog)
{
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        LONG style = GetWindowLongW(c, GWL_STYLE);
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return c;
    }
    return nullptr;
}

HWND CreateDialogWindow(HINSTANCE instance, const DialogTemplateInfo& t, HWND owner, DLGPROC proc, LPARAM param)
{
    auto data = std::make_unique<DialogData>();
    data->font = t.hasFont ? DialogFont(t.pointSize ? t.pointSize : 8, t.face) : ShellFont(8);
    BaseUnits(data->font, &data->baseX, &data->baseY);
    // A copy for the steps below, because the original is moved into the window record and dies
    // with the window.
    DialogData d = *data;
    int border = (t.style & WS_BORDER) ? 1 : 0;
    // The border is added on both sides so that the client area keeps the template's width: cx 156
    // with baseX 6 gives 234, and 236 with a border.
    int width = MulDiv(t.cx, d.baseX, 4) + 2 * border;
    int height = MulDiv(t.cy, d.baseY, 8) + 2 * border;
    RECT area;
    {
        std::lock_guard lock(TheWindows().lock);
        area = WorkAreaLocked();
    }
    // Dialogs are centred in the work area; the template's position is
    // relative to a desktop the device does not have.
    int x = area.left + std::max<int>(0, (area.right - area.left - width) / 2);
    // A dialog larger than the work area starts at its top left corner instead of at a negative
    // offset.
    int y = area.top + std::max<int>(0, (area.bottom - area.top - height) / 2);
    std::u16string cls = t.className.empty() ? std::u16string(kDialogClass) : t.className;
    // WS_VISIBLE is held back so that nothing shows before the controls exist and WM_INITDIALOG
    // has run; the entry functions show the window later.
    HWND dialog = CreateWindowExW(t.exStyle, cls.c_str(), t.title.c_str(),
                                  (t.style & ~DWORD(WS_VISIBLE | WS_CHILD)) | WS_POPUP, x, y, width, height, owner,
                                  nullptr, instance, nullptr);
    if (!dialog) return nullptr;
    bool usable;
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(dialog);
        usable = w && w->extra.size() >= size_t(DLGWINDOWEXTRA);
        if (usable) {
            // From here the window owns the data. On the failing path it stays with the local
            // pointer and is freed on return.
            w->control = std::move(data);
            w->font = d.font;
        }
    }
    // A template naming a class without the dialog's extra bytes: the window
    // cannot hold a dialog procedure, and must not stay behind on the screen.
    if (!usable) {
        DestroyWindow(dialog);
        return nullptr;
    }
    // Stored before the controls are made, so messages they send while being created can already
    // reach the procedure, ahead of WM_INITDIALOG.
    SetWindowLongPtrW(dialog, DWL_DLGPROC, LONG_PTR(proc));
    if (!CreateControls(dialog, instance, t, d)) {
        DestroyWindow(dialog);
        return nullptr;
    }
    HWND first = FirstTabStop(dialog);
    // A nonzero answer asks for the default focus. The procedure may have destroyed the control
    // meanwhile, hence the second look at it.
    if (SendMessageW(dialog, WM_INITDIALOG, WPARAM(first), param) && first && IsWindow(first)) SetFocus(first);
    // The procedure may also have destroyed the dialog itself, which is reported as a failed
    // creation.
    return IsWindow(dialog) ? dialog : nullptr;
}

// Returns the value given to EndDialog, IDCANCEL when the program is quitting, or -1 when the
// dialog was destroyed from elsewhere.
INT_PTR RunModal(HWND dialog, HWND owner)
{
    // EnableWindow returns nonzero for a window that was already disabled. An owner disabled by
    // someone else is therefore left disabled at the end.
    bool disabled = owner && IsWindow(owner) && !EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    INT_PTR result = -1;
    for (;;) {
        // Fetched anew on each pass, since a dispatched message may have destroyed the dialog and
        // its data.
        DialogData* d = DataOf(dialog);
        if (!d) break;  // destroyed behind our back (its owner went)
        // Tested before waiting for a message, so a dialog ended during WM_INITDIALOG does not
        // hang here.
        if (d->ended) {
            // Copied out now because destroying the window below also frees the data.
            result = d->result;
            break;
        }
        MSG msg;
        if (!NextMessage(&msg, nullptr, 0, 0, PM_REMOVE, true)) continue;
        if (msg.message == WM_QUIT) {
            // The quit message has been taken off the queue, so it is posted again for the loop
            // outside this one.
            PostQuitMessage(int(msg.wParam));
            result = IDCANCEL;
            break;
        }
        // FALSE means that the message belongs to a window outside the dialog, which still has to
        // get it.
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // The owner comes back before the dialog goes, so that it is activated.
    if (disabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    return result;
}

bool TemplateOf(const void* data, size_t size, DialogTemplateInfo* out)
{
    return ParseDialogTemplate(data, size, out);
}

}  // namespace

// Gives the dialog procedure the first chance and does the default handling only when it declines
// with zero.
LRESULT CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (DLGPROC proc = ProcOf(dialog)) {
        // Cleared first, so a procedure that returns TRUE without setting a result answers 0 and
        // not the value left by an earlier message.
        SetWindowLongPtrW(dialog, DWL_MSGRESULT, 0);
        INT_PTR handled = proc(dialog, message, wParam, lParam);
        // Zero from WM_INITDIALOG is a real answer (leave the focus alone), whereas zero from the
        // other direct messages means not handled.
        if (ReturnsDirectly(message) && (handled || message == WM_INITDIALOG)) return handled;
        // The procedure may have destroyed the dialog, and then there are no extra bytes left to
        // read.
        if (handled) return IsWindow(dialog) ? GetWindowLongPtrW(dialog, DWL_MSGRESULT) : 0;
    }
    if (!IsWindow(dialog)) return 0;
    return DefaultHandling(dialog, message, wParam, lParam);
}

}  // namespace platform::ui

using namespace platform;
using namespace platform::ui;

PLATFORM_API LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DialogProc(dialog, message, wParam, lParam);
}

// Makes a modeless dialog and returns without a loop of its own; the calling program passes
// messages through IsDialogMessageW to get the dialog keys.
PLATFORM_API HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                             DLGPROC proc, LPARAM initParam)
{
    DialogTemplateInfo t;
    // An in-memory template carries no size: it is read as far as it says.
    if (!dialogTemplate || !TemplateOf(dialogTemplate, 1 << 16, &t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND dialog = CreateDialogWindow(instance, t, owner, proc, initParam);
    // Creation stripped the visible style, so the template's wish is honoured here, after
    // WM_INITDIALOG.
    if (dialog && (t.style & WS_VISIBLE)) ShowWindow(dialog, SW_SHOW);
    return dialog;
}

PLATFORM_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                             DLGPROC proc, LPARAM initParam)
{
    DialogTemplateInfo t;
    if (!dialogTemplate || !TemplateOf(dialogTemplate, 1 << 16, &t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // No owner is allowed, but a handle that is no longer a window is refused before anything is
    // created.
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    HWND dialog = CreateDialogWindow(instance, t, owner, proc, initParam);
    if (!dialog) return -1;
    HWND top = nullptr;
    if (owner) {
        std::lock_guard lock(TheWindows().lock);
        // The owner may be a control inside a window, so its top-level window is the one to
        // disable. The handle is copied out because the record may only be used under the lock.
        if (Window* w = FindLocked(owner)) top = TopLevelOfLocked(w)->handle;
    }
    return RunModal(dialog, top);
}

PLATFORM_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc,
                                     LPARAM initParam)
{
    std::vector<uint8_t> bytes;
    if (!templateName || !IS_INTRESOURCE(templateName) ||
        !FindResourceBytes(instance, 5, UINT(uintptr_t(templateName)), &bytes)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    // The bytes live until the dialog has ended, since this call does not return earlier.
    return DialogBoxIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner, proc, initParam);
}

// Marks the dialog without destroying it, so the procedure can go on using the window after this
// call.
PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result)
{
    DialogData* d = DataOf(dialog);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Result and flag are set before the posted WM_NULL, which gives a waiting RunModal a message
    // to return with.
    d->result = result;
    d->ended = true;
    // A modeless dialog just goes out of sight; the modal loop ends a modal one.
    PostMessageW(dialog, WM_NULL, 0, 0);
    return TRUE;
}

// Searches direct children only; with duplicate ids the first in the child list wins.
PLATFORM_API HWND GetDlgItem(HWND dialog, int id)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(dialog);
    if (!w) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    for (Window* c : w->children)
        if (c->id == id) return c->handle;
    Fail(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

PLATFORM_API int GetDlgCtrlID(HWND hwnd)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    if (!w) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return w->parent ? int(w->id) : 0;
}

PLATFORM_API BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowTextW(c, text) : FALSE;
}

PLATFORM_API UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount)
{
    // Emptied first, so a missing control leaves an empty string and not old contents.
    if (buffer && maxCount > 0) buffer[0] = 0;
    HWND c = GetDlgItem(dialog, id);
    return c ? UINT(GetWindowTextW(c, buffer, maxCount)) : 0;
}

PLATFORM_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // The same bits read differently: 0xFFFFFFFF gives -1 when signed and 4294967295 when not.
    std::string digits = isSigned ? std::to_string(int(value)) : std::to_string(value);
    return SetDlgItemTextW(dialog, id, FromUtf8(digits).c_str());
}

// A missing control also answers 0, which looks the same as a control's own 0.
PLATFORM_API LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessageW(c, message, wParam, lParam) : 0;
}

// Scales the rectangle in place with the units kept at creation. With units 6 and 13, the edges 4,
// 8, 54, 22 become 6, 13, 81, 36.
PLATFORM_API BOOL MapDialogRect(HWND dialog, LPRECT rect)
{
    DialogData* d = DataOf(dialog);
    if (!d || !rect) {
        SetLastError(d ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{MulDiv(rect->left, d->baseX, 4), MulDiv(rect->top, d->baseY, 8), MulDiv(rect->right, d->baseX, 4),
                 MulDiv(rect->bottom, d->baseY, 8)};
    return TRUE;
}

PLATFORM_API LONG GetDialogBaseUnits()
{
    int x, y;
    BaseUnits(ShellFont(8), &x, &y);
    return MAKELONG(x, y);
}

PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<HWND> stops;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        LONG style = GetWindowLongW(c, GWL_STYLE);
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) stops.push_back(c);
    }
    if (stops.empty()) return nullptr;
    auto it = std::find(stops.begin(), stops.end(), control);
    // A control that is null, hidden, disabled or no tab stop has no place in the order, so the
    // search starts from an end.
    if (it == stops.end()) return previous ? stops.back() : stops.front();
    size_t i = size_t(it - stops.begin());
    size_t n = stops.size();
    // Wraps around at both ends. Adding n first keeps the unsigned index from going below zero:
    // with three stops, going back from 0 gives (0 + 3 - 1) % 3 = 2.
    return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

// TRUE means that the message is used up, dispatched or turned into a dialog action, and must not
// be dispatched again. FALSE leaves it to the loop that called.
PLATFORM_API BOOL IsDialogMessageW(HWND dialog, LPMSG msg)
{
    if (!msg || !IsWindow(dialog)) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, LPARAM(msg));
        bool wantsAll = (code & DLGC_WANTALLKEYS) != 0;
        switch (msg->wParam) {
        case VK_TAB:
            // Leaving the switch sends the key on to the control as an ordinary message.
            if (code & DLGC_WANTTAB) break;
            if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), FALSE)) SetFocus(next);
            return TRUE;
        case VK_RETURN: {
            if (wantsAll) break;
            HWND focus = GetFocus();
            LRESULT focusCode = focus ? SendMessageW(focus, WM_GETDLGCODE, 0, 0) : 0;
            // A focused push button is pressed itself, default or not; otherwise the default
            // button is, and without one IDOK is sent with a null control.
            HWND button = (focusCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? focus : DefaultButton(dialog);
            int id = button ? GetDlgCtrlID(button) : IDOK;
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(button));
            return TRUE;
        }
        case VK_ESCAPE: {
            if (wantsAll) break;
            // May be null: the Cancel command is sent even when the dialog has no such button.
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(cancel));
            return TRUE;
        }
        default: break;
        }
    }
    // Keys acted on above return before this point, so no WM_CHAR is made from them.
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}
