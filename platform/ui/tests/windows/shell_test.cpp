// The menu bar, popup menus and the tap-and-hold gesture, driven by
// injected taps; modal loops are probed from timer procedures that run
// inside them.
#include "test_util.h"

#include <platform/resources.h>
#include <platform/shell.h>

#include <gtest/gtest.h>

using namespace wintest;

namespace {

// Checks menu bars, popup menus and the gesture recogniser by injecting stylus input at fixed
// screen points and reading back window rectangles, pixels and logged messages. Shell registers
// the resources and builds a main window with its bar; Gesture reuses that setup but makes a plain
// window that asks for a gesture on each button press. Both share the static log and hook of
// Recorder, so these are reset around each test. A popup menu blocks its caller, so its input or a
// timer step must be queued before it opens.
const HINSTANCE kModule = HINSTANCE(uintptr_t(0x5150));

// The viewer's menu 102 and menu bar 102, as data tables.
const PLATFORM_MENU_ENTRY kMenu102[] = {
    {MF_POPUP, 0, u"Graph"},
    {MF_STRING, 32779, u"New"},
    {MF_STRING, 32772, u"Insert Filter"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 32775, u"Render File"},
    {MF_POPUP, 0, u"Build"},
    {MF_STRING, 32773, u"Connect Pin"},
    {MF_END, 0, nullptr},
    {MF_STRING, 40000, u"Exit"},
    {MF_END, 0, nullptr},
};
// The tests rely on the left key sending 32775 and the right key opening the Graph popup of menu
// 102, so this table, the menu and strings 3 and 4 have to change together.
const WORD kMenuBar102[] = {102, 2, 0xFFFE, 32775, 4, 0x10, 4, 0, 0xFFFF, 0xFFFE, 40001, 4, 0x18, 3, 0, 0};

// The ASSERT macros need a void function, and a failure returns from this function only; SetUp
// would still carry on.
void RegisterViewerResources()
{
    PlatformRegisterString(kModule, 3, u"Graph");
    PlatformRegisterString(kModule, 4, u"Render File");
    ASSERT_TRUE(PlatformRegisterMenu(kModule, 102, kMenu102, std::size(kMenu102)));
    // The size here is in bytes, while the menu above is registered with its number of entries.
    ASSERT_TRUE(PlatformRegisterResource(kModule, RT_RCDATA, 102, kMenuBar102, sizeof kMenuBar102));
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        Recorder::log.clear();
        Recorder::hook = nullptr;
        RegisterViewerResources();
    }
    // The hook may hold this fixture's pointer and Recorder outlives the fixture, so it is
    // cleared, but only after the destroy messages have run through it.
    void TearDown() override
    {
        if (IsWindow(main_)) DestroyWindow(main_);
        Pump();
        Recorder::hook = nullptr;
    }
    // The viewer's main window: CW_USEDEFAULT, menu bar 102 made in
    // WM_CREATE, then shortened by the bar.
    void MakeMain()
    {
        // WM_CREATE arrives inside CreateWindowExW, so bar_ is set by the time that call returns.
        // The handled flag stays false, which lets default processing follow.
        Recorder::hook = [this](HWND h, UINT m, WPARAM, LPARAM, bool*) -> LRESULT {
            if (m == WM_CREATE) {
                SHMENUBARINFO mb{};
                mb.cbSize = sizeof mb;
                mb.hwndParent = h;
                mb.nToolBarId = 102;
                mb.hInstRes = kModule;
                // A failed call leaves bar_ null, which the assertion after creation catches.
                bar_ = SHCreateMenuBar(&mb) ? mb.hwndMB : nullptr;
            }
            return 0;
        };
        main_ = CreateWindowExW(0, RecorderClass(u"ShellMain", RGB(255, 255, 255)), u"corvane", 0, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, kModule, nullptr);
        Recorder::hook = nullptr;
        ASSERT_TRUE(main_ && bar_);
        RECT w, b;
        GetWindowRect(main_, &w);
        GetWindowRect(bar_, &b);
        // The window starts as the work area, 26 to 320. Taking off the bar's 26 rows leaves a
        // bottom of 294, so window and bar meet without overlapping.
        w.bottom -= b.bottom - b.top;
        MoveWindow(main_, w.left, w.top, w.right - w.left, w.bottom - w.top, FALSE);
        ShowWindow(main_, SW_SHOW);
        UpdateWindow(main_);
        Pump();
    }
    // The log is filled when a message reaches the window procedure, so a command that is posted
    // but not yet dispatched does not count.
    bool Commanded(UINT id)
    {
        for (const auto& r : Recorder::log)
            if (r.hwnd == main_ && r.message == WM_COMMAND && LOWORD(r.wParam) == id) return true;
        return false;
    }
    HWND main_ = nullptr;
    HWND bar_ = nullptr;
};

TEST_F(Shell, MainWindowWithMenuBarHasA240x268ClientArea)
{
    MakeMain();
    RECT c, b;
    GetClientRect(main_, &c);
    EXPECT_EQ(c.right, 240);
    // 294 - 26 = 268: the screen's 320 rows less the top bar and the menu bar, 26 rows each.
    EXPECT_EQ(c.bottom, 268);
    GetWindowRect(bar_, &b);
    EXPECT_EQ(b.top, 294);
    EXPECT_EQ(b.bottom, 320);
    // Bar and top bar in the shell's colour, the title and labels in white on them.
    EXPECT_EQ(Pixel(2, 300), RGB(8, 36, 107));
    EXPECT_EQ(Pixel(2, 2), RGB(8, 36, 107));
    EXPECT_EQ(Pixel(120, 200), RGB(255, 255, 255));
    // Searches the left half of the bar for one pure white pixel, so the test does not depend on
    // where the glyphs fall.
    bool label = false;
    for (int x = 0; x < 120 && !label; ++x)
        for (int y = 296; y < 318 && !label; ++y) label = Pixel(x, y) == RGB(255, 255, 255);
    EXPECT_TRUE(label);
    // Destroying the window takes its bar along.
    DestroyWindow(main_);
    EXPECT_FALSE(IsWindow(bar_));
}

TEST_F(Shell, MissingMenuBarResourceFailsAndLeavesTheWindowFullHeight)
{
    HWND hwnd = CreateWindowExW(0, RecorderClass(u"ShellNoBar", RGB(255, 255, 255)), u"x", 0, CW_USEDEFAULT, 0,
                                CW_USEDEFAULT, 0, nullptr, nullptr, kModule, nullptr);
    SHMENUBARINFO mb{};
    mb.cbSize = sizeof mb;
    mb.hwndParent = hwnd;
    mb.nToolBarId = 999;
    mb.hInstRes = kModule;
    // A non-null value put in beforehand shows that the failing call itself writes null.
    mb.hwndMB = HWND(uintptr_t(0x40));
    EXPECT_FALSE(SHCreateMenuBar(&mb));
    EXPECT_EQ(mb.hwndMB, nullptr);
    mb.cbSize = 0;
    EXPECT_FALSE(SHCreateMenuBar(&mb));
    EXPECT_FALSE(SHCreateMenuBar(nullptr));
    // This window is not kept in main_, so TearDown would not destroy it.
    DestroyWindow(hwnd);
}

TEST_F(Shell, LeftSoftKeySendsItsCommand)
{
    MakeMain();
    Recorder::log.clear();
    // The bar covers rows 294 to 319, and x = 60 lies in its left half.
    Tap(60, 307);
    EXPECT_TRUE(PumpUntil([&] { return Commanded(32775); }));
}

TEST_F(Shell, RightSoftKeyOpensItsPopupUpwardsAndTheChoiceArrives)
{
    MakeMain();
    Recorder::log.clear();
    RECT popup{};
    COLORREF under = 0;
    // Set up before the tap, because the menu's own loop runs inside the dispatch of that tap. The
    // timer procedure is then called by that loop while the popup is open.
    Later(150, [&] {
        // Four rows above the bar and ten columns from the right edge, a point the popup covers
        // only if it is aligned to both.
        HWND menu = WindowFromPoint(POINT{230, 290});
        GetWindowRect(menu, &popup);
        // Read before the tap, since choosing an item closes the menu.
        under = Pixel(popup.left + 3, popup.top + 10);
        Tap(popup.left + 20, popup.top + 10);  // "New", the first item
    });
    Tap(180, 307);
    EXPECT_TRUE(PumpUntil([&] { return Commanded(32779); }));
    // Bottom-aligned on the bar, right-aligned on the screen's edge.
    EXPECT_EQ(popup.bottom, 294);
    EXPECT_EQ(popup.right, 240);
    EXPECT_EQ(under, RGB(255, 255, 255));
}

// The menu opens at (50, 100) with a border of 1 and rows 20 high, so offsets 30 and 50 hit the
// second and third rows. The stray release at (60, 110) lies on the first row and would return 111
// if it counted as a choice.
TEST_F(Shell, PopupMenuSkipsGreyedItemsOpensSubmenusBesideAndReturnsTheChoice)
{
    MakeMain();
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 111, u"Show &Info");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 122, u"&Remove");
    AppendMenuW(sub, MF_STRING, 112, u"Output");
    // The parent menu takes over the submenu, so destroying the parent at the end must also end
    // sub.
    AppendMenuW(menu, MF_POPUP, UINT_PTR(sub), u"Connect");
    EXPECT_EQ(GetSubMenu(menu, 2), sub);
    RECT first{}, second{};
    // The release of the press that opened the menu does not choose.
    PlatformScreenInjectStylusUp(60, 110);
    Later(100, [&] {
        HWND level = WindowFromPoint(POINT{55, 105});
        GetWindowRect(level, &first);
        Tap(60, first.top + 1 + 30);  // the greyed item: nothing
        Tap(60, first.top + 1 + 50);  // "Connect": the submenu opens
        // Later keeps a single pending step. Nesting works because StepProc moves the running step
        // out before calling it.
        Later(100, [&] {
            HWND subLevel = WindowFromPoint(POINT{first.right + 4, first.top + 1 + 45});
            GetWindowRect(subLevel, &second);
            Tap(second.left + 10, second.top + 10);
        });
    });
    // Blocks until the nested step taps "Output". With TPM_RETURNCMD the chosen id is the return
    // value.
    UINT chosen = UINT(TrackPopupMenuEx(menu, TPM_RETURNCMD, 50, 100, main_, nullptr));
    EXPECT_EQ(chosen, 112u);
    EXPECT_EQ(first.left, 50);
    EXPECT_EQ(first.top, 100);
    EXPECT_EQ(second.left, first.right - 2);
    // The third row starts at 1 + 40 below the parent's top; the submenu's own border of 1 lifts
    // it to 40, which lines up the rows.
    EXPECT_EQ(second.top, first.top + 40);
    DestroyMenu(menu);
    EXPECT_FALSE(IsMenu(sub));
}

TEST_F(Shell, TapOutsideCancelsAndAChoicePostsItsCommandAfterwards)
{
    MakeMain();
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 111, u"Show &Info");
    // The tap waits in the input queue until the menu's loop reads it, so no timer is needed.
    Tap(200, 250);
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 60, main_, nullptr), 0);
    Recorder::log.clear();
    Tap(20, 70);
    // Without TPM_RETURNCMD the result only tells success, and the id travels as a posted
    // WM_COMMAND.
    EXPECT_TRUE(TrackPopupMenuEx(menu, 0, 10, 60, main_, nullptr));
    EXPECT_FALSE(Commanded(111));  // posted, not yet handled
    EXPECT_TRUE(PumpUntil([&] { return Commanded(111); }));
    DestroyMenu(menu);
    EXPECT_FALSE(TrackPopupMenuEx(menu, 0, 10, 60, main_, nullptr));
}

TEST_F(Shell, MenusLoadFromResourcesAndFailCleanly)
{
    HMENU menu = LoadMenuW(kModule, MAKEINTRESOURCEW(102));
    ASSERT_TRUE(menu);
    HMENU graph = GetSubMenu(menu, 0);
    ASSERT_TRUE(graph);
    // New, Insert Filter, the separator, Render File, Build and Exit. The entry nested in Build
    // and the MF_END markers are not counted.
    EXPECT_EQ(GetMenuItemCount(graph), 6);
    EXPECT_EQ(GetMenuItemID(graph, 0), 32779u);
    EXPECT_EQ(GetMenuState(graph, 2, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
    EXPECT_EQ(GetMenuItemID(GetSubMenu(graph, 4), 0), 32773u);
    // The search by command goes down into nested popups, here Graph and then Build. The result is
    // the state before the change, or -1 for an unknown id.
    EXPECT_EQ(EnableMenuItem(menu, 32773, MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(GetMenuState(menu, 32773, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(menu, 9999, MF_GRAYED), -1);
    DestroyMenu(menu);
    EXPECT_FALSE(IsMenu(graph));
    EXPECT_EQ(GetMenuItemCount(menu), -1);
    EXPECT_EQ(LoadMenuW(kModule, MAKEINTRESOURCEW(555)), nullptr);
    // The popup has no closing MF_END, so registration must refuse the table.
    const PLATFORM_MENU_ENTRY unclosed[] = {{MF_POPUP, 0, u"x"}, {MF_STRING, 1, u"y"}};
    EXPECT_FALSE(PlatformRegisterMenu(kModule, 556, unclosed, std::size(unclosed)));
}

// Runs SHRecognizeGesture from within the button-down handler, as an application would, and
// collects one answer per press.
class Gesture : public Shell {
protected:
    void SetUp() override
    {
        Shell::SetUp();
        // Installed after Shell::SetUp, which clears the hook.
        Recorder::hook = [this](HWND h, UINT m, WPARAM, LPARAM l, bool*) -> LRESULT {
            if (m == WM_LBUTTONDOWN) {
                SHRGINFO rg{};
                rg.cbSize = sizeof rg;
                rg.hwndClient = h;
                // LOWORD and HIWORD are unsigned; the casts to short keep negative coordinates, so
                // 0xFFFF becomes -1.
                rg.ptDown = POINT{short(LOWORD(l)), short(HIWORD(l))};
                rg.dwFlags = SHRG_RETURNCMD;
                answers_.push_back(SHRecognizeGesture(&rg));
            }
            return 0;
        };
        main_ = CreateWindowExW(0, RecorderClass(u"ShellGesture", RGB(255, 255, 255)), u"g", WS_VISIBLE,
                                CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr, kModule, nullptr);
        Pump();
        Recorder::log.clear();
    }
    std::vector<DWORD> answers_;
};

TEST_F(Gesture, HoldingStillAnswersContextMenu)
{
    // No release is queued before the answer, so only the hold time running out can end the wait.
    PlatformScreenInjectStylusDown(100, 100);
    PlatformScreenInjectStylusMove(102, 101);  // within the slop
    EXPECT_TRUE(PumpUntil([&] { return !answers_.empty(); }));
    EXPECT_EQ(answers_, std::vector<DWORD>{GN_CONTEXTMENU});
    PlatformScreenInjectStylusUp(102, 101);
}

TEST_F(Gesture, LiftingOrMovingEarlyAnswersZeroAndTheInputGoesOn)
{
    Tap(100, 100);
    // The recogniser must leave the release for the window, not swallow it.
    EXPECT_TRUE(PumpUntil([&] { return Recorder::Count(main_, WM_LBUTTONUP) == 1; }));
    PlatformScreenInjectStylusDown(50, 50);
    // A move of 30 pixels, against the 2 that still count as holding still.
    PlatformScreenInjectStylusMove(80, 50);
    PlatformScreenInjectStylusUp(80, 50);
    EXPECT_TRUE(PumpUntil([&] { return Recorder::Count(main_, WM_LBUTTONUP) == 2; }));
    EXPECT_EQ(answers_, (std::vector<DWORD>{0, 0}));
    EXPECT_EQ(LOWORD(Recorder::Last(main_, WM_MOUSEMOVE)->lParam), 80);
}

TEST_F(Gesture, RightClickAnswersContextMenuAtOnce)
{
    auto start = std::chrono::steady_clock::now();
    PlatformScreenInjectRightClick(100, 100);
    EXPECT_TRUE(PumpUntil([&] { return !answers_.empty(); }));
    // The bound shows that a right click does not wait for a hold to run out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(answers_, std::vector<DWORD>{GN_CONTEXTMENU});
}

}  // namespace
