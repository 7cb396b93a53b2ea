// DialogBase: one object bound to one modal dialog of the viewer. RunModal
// finds the dialog template by number in the module's resources and runs it
// owned by the owner window; the shared dialog procedure keeps the object in
// the dialog's user data (DWL_USER) and hands it every message.
//
//   class MyDialog : public DialogBase { INT_PTR OnInitDialog() override; ... };
//   MyDialog dialog(instance, mainWindow);
//   INT_PTR result = dialog.RunModal(131);
//
// Every dialog fills the screen with the shell's Done button (which sends
// IDOK) and an empty menu bar. Closing ends it with 16. A list box may get
// ListKeyHook, which offers each key-down to the dialog as WM_VKEYTOITEM and
// keeps it from the list when the dialog answers -2.
// User-interface thread only.
#pragma once

#include <platform/winuser.h>

namespace corvane {

// The result of a dialog ended by WM_CLOSE.
constexpr INT_PTR kDialogClosed = 16;

class DialogBase {
public:
    DialogBase(HINSTANCE instance, HWND owner) : instance_(instance), owner_(owner) {}
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;
    virtual ~DialogBase() = default;

    // The dialog's result, or -1 when the template is missing or cannot be made.
    INT_PTR RunModal(UINT resource);
    // Valid while RunModal runs.
    HWND Dialog() const { return dialog_; }

protected:
    virtual INT_PTR OnDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    virtual INT_PTR OnInitDialog();
    virtual INT_PTR OnDialogCommand(WORD id, WORD code, HWND control);

    HINSTANCE Instance() const { return instance_; }
    void EndWith(INT_PTR result) { EndDialog(dialog_, result); }
    LRESULT SendItem(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendDlgItemMessageW(dialog_, id, message, wParam, lParam);
    }
    void SetItemText(int id, LPCWSTR text) { SendItem(id, WM_SETTEXT, 0, LPARAM(text)); }
    // Replaces the window procedure of control id by ListKeyHook.
    void InstallListKeyHook(int id);

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ListKeyHook(HWND list, UINT message, WPARAM wParam, LPARAM lParam);

    HWND dialog_ = nullptr;
    HINSTANCE instance_;
    HWND owner_;
    // The list box's procedure before ListKeyHook replaced it.
    WNDPROC formerListProc_ = nullptr;
};

} // namespace corvane
