/*
 * Runs a modal dialog from a resource template and routes its messages to a C++ object. RunModal
 * passes the object through the dialog's creation parameter, DialogProc stores it in the window at
 * WM_INITDIALOG, and later messages find it there. A list inside the dialog can be hooked so that
 * the dialog sees its keys first.
 */
#include <editing/dialog_base.h>
#include <platform/resources.h>
#include <platform/shell.h>

namespace corvane {
namespace {

DialogBase* ObjectOf(HWND dialog)
{
    return IsWindow(dialog) ? reinterpret_cast<DialogBase*>(GetWindowLongPtrW(dialog, DWL_USER)) : nullptr;
}

} // namespace

INT_PTR DialogBase::RunModal(UINT resource)
{
    HRSRC found = FindResourceW(instance_, MAKEINTRESOURCEW(resource), RT_DIALOG);
    if (!found) return -1;
    const auto* dialogTemplate = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(instance_, found)));
    if (!dialogTemplate) return -1;
    // The call returns once the dialog has ended, so the window handle is cleared below.
    const INT_PTR result =
        DialogBoxIndirectParamW(instance_, dialogTemplate, owner_, &DialogBase::DialogProc, LPARAM(this));
    dialog_ = nullptr;
    return result;
}

INT_PTR CALLBACK DialogBase::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogBase* self;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<DialogBase*>(lParam);
        self->dialog_ = dialog;
        SetWindowLongPtrW(dialog, DWL_USER, LONG_PTR(self));
    } else {
        self = reinterpret_cast<DialogBase*>(GetWindowLongPtrW(dialog, DWL_USER));
        // Messages that arrive before WM_INITDIALOG find no object yet and are left to the default
        // handling.
        if (!self) return 0;
    }
    return self->OnDialogMessage(dialog, message, wParam, lParam);
}

INT_PTR DialogBase::OnDialogMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        EndWith(kDialogClosed);
        return 1;
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        return OnDialogCommand(LOWORD(wParam), HIWORD(wParam), HWND(lParam));
    default:
        return 0;
    }
}

INT_PTR DialogBase::OnInitDialog()
{
    SHINITDLGINFO init{SHIDIM_FLAGS, dialog_,
                       SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU};
    SHInitDialog(&init);
    return 1;
}

INT_PTR DialogBase::OnDialogCommand(WORD id, WORD, HWND)
{
    if (id != IDOK) return 0;
    EndWith(IDOK);
    return 1;
}

// Needs dialog_, so it can be called from WM_INITDIALOG on. There is one field for the former
// procedure, so a dialog can hook one list, once.
void DialogBase::InstallListKeyHook(int id)
{
    HWND list = GetDlgItem(dialog_, id);
    if (!list) return;
    formerListProc_ = WNDPROC(SetWindowLongPtrW(list, GWL_WNDPROC, LONG_PTR(&DialogBase::ListKeyHook)));
}

LRESULT CALLBACK DialogBase::ListKeyHook(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND parent = GetParent(list);
    DialogBase* self = ObjectOf(parent);
    if (!self || !self->formerListProc_) return 0;
    // The dialog is offered the key as WM_VKEYTOITEM. The answer -2 means it has dealt with the
    // key and the list must not act; any other answer passes the key on to the list's former
    // procedure.
    if (message == WM_KEYDOWN && SendMessageW(parent, WM_VKEYTOITEM, wParam, LPARAM(list)) == -2) return -2;
    return CallWindowProcW(self->formerListProc_, list, message, wParam, lParam);
}

} // namespace corvane
