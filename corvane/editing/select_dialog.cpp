/*
 * Runs a modal pick from an item list. RunSelectDialog stores source and texts before the loop
 * starts, OnInitDialog puts them into the controls, and the commands end the loop with a result
 * code that RunSelectDialog compares. The item data of each row, an index into items_, links the
 * row to its item.
 */
#include <editing/select_dialog.h>

namespace corvane {

bool SelectDialog::RunSelectDialog(IItemEnumerator* source, LPCWSTR cancelText, LPCWSTR defaultText,
                                   LPCWSTR prompt)
{
    source_ = ComPtr<IItemEnumerator>(source);
    cancelText_ = cancelText ? cancelText : u"";
    defaultText_ = defaultText ? defaultText : u"";
    prompt_ = prompt ? prompt : u"";
    return RunModal(kSelectDialogResource) == kSelectDefault;
}

INT_PTR SelectDialog::OnDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_VKEYTOITEM) return DialogBase::OnDialogMessage(dialog, message, wParam, lParam);
    // Enter takes the same path as the default button, so without a selection it leaves the dialog
    // open.
    if (LOWORD(wParam) == VK_RETURN) OnDialogCommand(kSelectDefault, 0, nullptr);
    return -2; // no key-down reaches the list box
}

INT_PTR SelectDialog::OnInitDialog()
{
    const INT_PTR result = DialogBase::OnInitDialog();
    InstallListKeyHook(kSelectList);
    SetItemText(IDCANCEL, cancelText_.c_str());
    SetItemText(kSelectDefault, defaultText_.c_str());
    SetItemText(kSelectPrompt, prompt_.c_str());
    FillList();
    return result;
}

void SelectDialog::FillList()
{
    // Items of an earlier run go together with their rows, since the item data are indexes into
    // items_.
    items_.clear();
    SendItem(kSelectList, LB_RESETCONTENT);
    if (!source_) return;
    (void)source_->Reset();
    ComPtr<INamedItem> item;
    while (source_->Next(item.Out()) == S_OK) {
        const LRESULT at = SendItem(kSelectList, LB_ADDSTRING, 0, LPARAM(item->GetName()));
        // The list box sorts, so a row number is not the enumeration index: with Zulu, then Alpha,
        // Alpha lands in row 0 but carries 1.
        if (at >= 0) SendItem(kSelectList, LB_SETITEMDATA, WPARAM(at), LPARAM(items_.size()));
        items_.push_back(item);
    }
}

INT_PTR SelectDialog::OnDialogCommand(WORD id, WORD code, HWND control)
{
    switch (id) {
    case IDCANCEL:
        chosen_.Reset();
        EndWith(IDCANCEL);
        return 1;
    case kSelectDefault:
        ChooseSelected();
        return 1;
    case kSelectList:
        // Other notifications, such as a selection change, go on to the base class.
        if (code != LBN_DBLCLK) break;
        ChooseSelected();
        return 1;
    }
    return DialogBase::OnDialogCommand(id, code, control);
}

// With no selection nothing happens and the dialog stays open.
void SelectDialog::ChooseSelected()
{
    chosen_.Reset();
    const LRESULT selected = SendItem(kSelectList, LB_GETCURSEL);
    if (selected < 0) return;
    const LRESULT index = SendItem(kSelectList, LB_GETITEMDATA, WPARAM(selected));
    if (index < 0 || size_t(index) >= items_.size()) return;
    chosen_ = items_[size_t(index)];
    if (chosen_) EndWith(kSelectDefault);
}

} // namespace corvane
