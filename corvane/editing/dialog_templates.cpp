/*
 * Builds the two dialog templates in memory and registers them as dialog resources under the
 * module instance, so that a dialog can be run by resource number. The control numbers given here
 * are the ones the dialog code sends its messages to.
 */
#include <editing/dialog_templates.h>
#include <editing/select_dialog.h>

namespace corvane {

PlatformDialogTemplate SelectDialogTemplate()
{
    PlatformDialogTemplate t(kDialogStyle, 0, 0, 156, 124, u"Select", 8, u"MS Shell Dlg");
    t.AddItem(kChild | SS_LEFT, 7, 7, 142, 8, kSelectPrompt, kStatic, u"Static");
    t.AddItem(kChild | kListStyle | LBS_SORT, 7, 17, 142, 81, kSelectList, kListBox, u"");
    t.AddItem(kChild | BS_PUSHBUTTON | WS_TABSTOP, 23, 103, 36, 14, IDCANCEL, kButton, u"Cancel");
    t.AddItem(kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 90, 103, 36, 14, kSelectDefault, kButton, u"Next");
    return t;
}

PlatformDialogTemplate FilterInfoDialogTemplate()
{
    PlatformDialogTemplate t(kDialogStyle, 0, 0, 159, 125, u"Filter Info", 8, u"MS Shell Dlg");
    constexpr DWORD kLine = kChild | SS_LEFT | WS_GROUP;
    t.AddItem(kLine, 7, 7, 147, 8, 124, kStatic, u"Filter Name");
    t.AddItem(kLine, 7, 20, 147, 8, 125, kStatic, u"{00000000-0000-0000-0000-000000000000}");
    t.AddItem(kLine, 7, 34, 147, 8, 126, kStatic, u"Path Unknown");
    t.AddItem(kLine, 7, 46, 147, 8, 127, kStatic, u"");  // the pin dialog's allocator line
    // Unlike the Select list, this one has no LBS_SORT: ShowPinInfo uses the selected index as a
    // position in the pin enumeration, and sorting would open the wrong pin.
    t.AddItem(kChild | kListStyle, 7, 58, 147, 60, 1002, kListBox, u"");
    return t;
}

BOOL RegisterEditingDialogs(HINSTANCE instance)
{
    const PlatformDialogTemplate select = SelectDialogTemplate();
    const PlatformDialogTemplate info = FilterInfoDialogTemplate();
    // The && stops at the first refusal, so the second template is then not registered.
    return PlatformRegisterResource(instance, RT_DIALOG, kSelectDialogResource, select.Data(),
                                    select.Size()) &&
           PlatformRegisterResource(instance, RT_DIALOG, kFilterInfoDialogResource, info.Data(), info.Size());
}

} // namespace corvane
