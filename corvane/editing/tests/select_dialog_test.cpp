// The Select dialog on the headless screen: its sorted display with index
// item data, every way out and what RunSelectDialog makes of it, and the key
// hook that keeps key-downs from the list.
#include "dialog_driver.h"

#include <editing/select_dialog.h>
#include <memory>

namespace corvane::test {
namespace {

// One SelectDialog serves all runs of a test, so a choice made in one run is still there when the
// next begins.
class SelectDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        dialog_ = std::make_unique<SelectDialog>(kModule, owner_);
    }

    // Runs the dialog over names; step acts on the open dialog.
    bool Run(const std::vector<std::u16string>& names, std::function<void(HWND)> step)
    {
        // Replaces the list of the run before. A choice kept from that run is then an item of a
        // list that list_ no longer refers to.
        list_ = NameList::Make(names);
        Guard(u"Select");
        // Queued first, because RunSelectDialog returns only after the dialog has ended.
        Later(150, [step] { step(OpenDialog(u"Select")); });
        return select().RunSelectDialog(list_.get(), u"Back", u"Pick", u"Choose one");
    }
    std::u16string ChosenName() const { return select().Chosen() ? select().Chosen()->GetName() : u"(none)"; }
    // Counts in the order the names were given, not in the order shown. That is also the number
    // stored as item data.
    INamedItem* Item(size_t i) const { return static_cast<NameList*>(list_.get())->items_[i].get(); }

    std::unique_ptr<SelectDialog> dialog_;
    SelectDialog& select() const { return *dialog_; }
    ComPtr<IItemEnumerator> list_;
};

TEST_F(SelectDialogTest, ShowsTheNamesSortedWithTheirArrayIndexAndTheTexts)
{
    std::vector<ListEntry> shown;
    std::u16string prompt, cancel, next;
    // The given order is delta 0, Alpha 1, charlie 2, Bravo 3. Sorting moves the rows, but each
    // keeps its number, so the rows carry 1, 3, 2, 0.
    bool ok = Run({u"delta", u"Alpha", u"charlie", u"Bravo"}, [&](HWND d) {
        shown = ListEntries(d);
        prompt = ItemText(d, kSelectPrompt);
        cancel = ItemText(d, IDCANCEL);
        next = ItemText(d, kSelectDefault);
        SendDlgItemMessageW(d, kSelectList, LB_SETCURSEL, 2, 0); // "charlie"
        TapControl(d, kSelectDefault);
    });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(guardFired_);
    EXPECT_EQ(shown, (std::vector<ListEntry>{{u"Alpha", 1}, {u"Bravo", 3}, {u"charlie", 2}, {u"delta", 0}}));
    EXPECT_EQ(prompt, u"Choose one");
    EXPECT_EQ(cancel, u"Back");
    EXPECT_EQ(next, u"Pick");
    EXPECT_EQ(select().Chosen(), Item(2));
    // A run rewinds the enumerator exactly once.
    EXPECT_EQ(static_cast<NameList*>(list_.get())->resets_, 1);
}

TEST_F(SelectDialogTest, TwoEntriesOfOneNameEachPickTheirOwnItem)
{
    for (int row : {0, 1}) {
        LPARAM data = -1;
        ASSERT_TRUE(Run({u"Twin", u"Twin"}, [&](HWND d) {
            // The order of equal names is not fixed, so the test asks the row which item it stands
            // for instead of assuming that row 0 is item 0.
            data = SendDlgItemMessageW(d, kSelectList, LB_GETITEMDATA, WPARAM(row), 0);
            SendDlgItemMessageW(d, kSelectList, LB_SETCURSEL, WPARAM(row), 0);
            TapControl(d, kSelectDefault);
        }));
        EXPECT_EQ(select().Chosen(), Item(size_t(data)));
    }
}

// One way of ending the dialog: what the step does, what RunSelectDialog returns, and which item
// is chosen afterwards.
struct Exit {
    const char* how;
    std::function<void(HWND)> act;
    bool chosen;
    const char16_t* left; // the chosen item afterwards
};

TEST_F(SelectDialogTest, EveryWayOutAndItsResult)
{
    const std::vector<Exit> exits{
        {"double tap on an entry", [](HWND d) { DoubleTapRow(d, 1); }, true, u"b"},
        {"Enter with an entry selected",
         [](HWND d) {
             SendDlgItemMessageW(d, kSelectList, LB_SETCURSEL, 1, 0);
             SetFocus(GetDlgItem(d, kSelectList));
             // Enter must still get through to accept the selected entry, although the key hook
             // stops the keys that would move the selection.
             PlatformScreenInjectKeyDown(VK_RETURN);
         },
         true, u"b"},
        // Only Cancel and the default button touch the earlier choice; the
        // result says it is not one of this run.
        {"Cancel", [](HWND d) { TapControl(d, IDCANCEL); }, false, u"(none)"},
        {"Done", [](HWND) { TapDone(); }, false, u"a"},
        {"closing", [](HWND d) { SendMessageW(d, WM_CLOSE, 0, 0); }, false, u"a"},
    };
    for (const Exit& exit : exits) {
        SCOPED_TRACE(exit.how);
        // A first run chooses "a", so that each exit starts with an earlier choice. This separates
        // the exits that drop it (Cancel) from those that keep it (Done and closing). After a
        // false result Chosen may therefore still hold an old item, and callers must look at the
        // result first.
        ASSERT_TRUE(Run({u"a", u"b", u"c"}, [](HWND d) { DoubleTapRow(d, 0); }));
        const bool ok = Run({u"a", u"b", u"c"}, exit.act);
        EXPECT_FALSE(guardFired_);
        EXPECT_EQ(ok, exit.chosen);
        EXPECT_EQ(ChosenName(), exit.left);
    }
}

TEST_F(SelectDialogTest, CancelDropsTheChoiceAndTheDefaultButtonWithoutSelectionDoesNothing)
{
    ASSERT_TRUE(Run({u"a", u"b"}, [](HWND d) { DoubleTapRow(d, 1); }));
    bool stillOpen = false;
    bool ok = Run({u"a", u"b"}, [&](HWND d) {
        // Nothing is selected in the new run, even though the run before chose "b".
        TapControl(d, kSelectDefault);
        // The wait gives the dialog time to close if the button had ended it; only then does
        // stillOpen mean anything.
        Later(150, [&, d] {
            stillOpen = IsWindow(d);
            TapControl(d, IDCANCEL);
        });
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(select().Chosen(), nullptr);
}

TEST_F(SelectDialogTest, KeysDoNotMoveTheSelection)
{
    // Different from LB_ERR, which is -1, so a step that never ran cannot pass for an empty
    // selection.
    LRESULT before = -9, after = -9;
    bool ok = Run({u"a", u"b", u"c"}, [&](HWND d) {
        // The middle of three rows, with room to move either way.
        TapRow(d, 1);
        Later(100, [&, d] {
            before = SendDlgItemMessageW(d, kSelectList, LB_GETCURSEL, 0, 0);
            SetFocus(GetDlgItem(d, kSelectList));
            // If the keys reached the list, the selection would go 1, 2, 1, 0, 2 and end on row 2,
            // so the sequence does not cancel itself out.
            for (UINT key : {VK_DOWN, VK_UP, VK_HOME, VK_END})
                PlatformScreenInjectKeyDown(key);
            Later(100, [&, d] {
                after = SendDlgItemMessageW(d, kSelectList, LB_GETCURSEL, 0, 0);
                TapControl(d, IDCANCEL);
            });
        });
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
}

TEST_F(SelectDialogTest, AnEmptyListStillOpens)
{
    // A count that no empty list gives, so the zero below proves that the dialog opened and the
    // step ran.
    size_t count = 99;
    EXPECT_FALSE(Run({}, [&](HWND d) {
        count = ListEntries(d).size();
        TapControl(d, IDCANCEL);
    }));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(guardFired_);
}

} // namespace
} // namespace corvane::test
