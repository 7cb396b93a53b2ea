// Every input the resource fuzzers found crashing (kept in
// platform/ui/tests/fuzz_regressions/<target>/), run through the targets'
// exercises.
#include <string>
#include <vector>

#include <platform/winuser.h>

#include "exercise_ui.h"
#include "fuzz_replay.h"

namespace platform::ui::fuzz {
namespace {

int Replay(const std::string& target, void (*exercise)(const uint8_t*, size_t))
{
    return fuzzing::ReplayKeptInputs(std::string(CORVANE_FUZZ_REGRESSIONS) + "/" + target, exercise);
}

TEST(UiFuzzRegressionTest, KeptDialogTemplatesRunWithoutFault)
{
    RecordProperty("inputs", Replay("dialog_template", ExerciseDialogTemplate));
}

TEST(UiFuzzRegressionTest, KeptMenuBarsRunWithoutFault)
{
    RecordProperty("inputs", Replay("menu_bar", ExerciseMenuBar));
}

// Found beside the menu resource reader: a menu whose submenu found the menu
// table full dereferenced the failed handle. It now fails as a whole.
TEST(UiFuzzRegressionTest, MenuWithASubmenuFailsCleanlyWhenTheMenuTableIsFull)
{
    static int marker;
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(&marker);
    const PLATFORM_MENU_ENTRY entries[] = {{MF_POPUP, 0, u"Graph"}, {MF_STRING, 1, u"Run"}, {MF_END, 0, nullptr}};
    ASSERT_TRUE(PlatformRegisterMenu(module, 1, entries, std::size(entries)));
    std::vector<HMENU> held;
    while (HMENU m = CreatePopupMenu()) held.push_back(m);
    ASSERT_FALSE(held.empty());
    DestroyMenu(held.back());  // one slot: the top level gets it, the submenu none
    held.pop_back();
    EXPECT_EQ(LoadMenuW(module, MAKEINTRESOURCEW(1)), nullptr);
    HMENU again = CreatePopupMenu();  // the slot the failed load took is free again
    EXPECT_NE(again, nullptr);
    if (again) held.push_back(again);
    for (HMENU m : held) DestroyMenu(m);
    HMENU loaded = LoadMenuW(module, MAKEINTRESOURCEW(1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(loaded, 0)), 1);
    DestroyMenu(loaded);
    PlatformUnregisterResources(module);
}

}  // namespace
}  // namespace platform::ui::fuzz
