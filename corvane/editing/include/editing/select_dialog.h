// SelectDialog: the one dialog through which the editing commands ask the user
// to pick something — a prompt, a list of names and two buttons (dialog
// resource 129). It shows any item list: the names sorted by the list box,
// while the items stay in enumeration order and each entry carries its item's
// index as item data, so two entries of the same name each pick their own item.
//
//   SelectDialog select(instance, mainWindow);
//   if (select.RunSelectDialog(catalogue, u"Cancel", u"Next", u"Select filter to insert"))
//       use(select.Chosen());
//
// The default button, a double tap on an entry, or Enter with an entry
// selected end it with a choice (1001); Cancel, the Done button and closing end
// it without one. Key-downs never reach the list: the arrow keys do not move
// the selection, which is made by tapping. The dialog may run several times;
// each run replaces source, texts and contents. User-interface thread only.
#pragma once

#include "com_ptr.h"

#include <editing/dialog_base.h>
#include <editing/item_model.h>
#include <string>
#include <vector>

namespace corvane {

constexpr UINT kSelectDialogResource = 129;
constexpr int kSelectPrompt = 1003;
constexpr int kSelectList = 1002;
constexpr int kSelectDefault = 1001;

class SelectDialog : public DialogBase {
public:
    SelectDialog(HINSTANCE instance, HWND owner) : DialogBase(instance, owner) {}

    // True exactly when the dialog ended with the default button's result;
    // Chosen() is then the item picked.
    bool RunSelectDialog(IItemEnumerator* source, LPCWSTR cancelText, LPCWSTR defaultText, LPCWSTR prompt);
    // The item of the last choice; stays until a later run's Cancel or default button.
    INamedItem* Chosen() const { return chosen_.get(); }

protected:
    INT_PTR OnDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnInitDialog() override;
    INT_PTR OnDialogCommand(WORD id, WORD code, HWND control) override;

private:
    void FillList();
    void ChooseSelected();

    ComPtr<IItemEnumerator> source_;
    ComPtr<INamedItem> chosen_;
    std::u16string cancelText_, defaultText_, prompt_;
    std::vector<ComPtr<INamedItem>> items_;
};

} // namespace corvane
