// The main window's stylus handling, context menu and command dispatch, on
// the main window's own graph with the dialogs answered by the fixture.
#include "edit_fixture.h"
#include "graph_paint.h"
#include "hit_test.h"
#include "main_window.h"
#include "resources.h"

#include <platform/modules.h>
#include <platform/screen_ext.h>
#include <platform/sync.h>

#include <algorithm>
#include <memory>

namespace corvane::test {
namespace {

// Sends stylus input and menu commands to the main window and checks the graph, the messages and
// the screen. A test adds filters and calls Show, which gives them boxes; it then takes points
// from the model in client coordinates and turns them into screen coordinates for the injected
// stylus, whose input is handled in Pump. For commands, BuildContextMenu selects what is at a
// point and returns a menu the caller must destroy, and the next Command acts on that selection.
// Describe gives the filter names, a bar and then the connections.
class MainEditTest : public MainWindowEditTest {
protected:
    POINT Centre(const ComPtr<IBaseFilter>& filter)
    {
        const FilterNode* node = main_->Model().FindNodePtr(filter.get());
        EXPECT_TRUE(node);
        // A function that returns a value cannot use ASSERT_TRUE, so a missing node is noted above
        // and the null pointer is kept from being read here.
        if (!node) return {};
        // A box from 10 to 70 across and 20 to 50 down gives 40, 35.
        return {(node->box.left + node->box.right) / 2, (node->box.top + node->box.bottom) / 2};
    }
    POINT OnScreen(POINT p)
    {
        ClientToScreen(main_->Handle(), &p);
        return p;
    }
    // The screen's pixel at a point of the window's client area.
    COLORREF OnScreenPixel(LONG x, LONG y)
    {
        POINT p = OnScreen({x, y});
        return PlatformScreenPixel(p.x, p.y);
    }
    // Selects what is at a point, as the context menu does, without the menu.
    void SelectAt(POINT at) { DestroyMenu(main_->BuildContextMenu(at.x, at.y)); }
    // "Src" with output "o" connected to "Sink" with input "i", shown.
    std::pair<ComPtr<IBaseFilter>, ComPtr<IBaseFilter>> ConnectedPair()
    {
        auto src = Add(u"Src", "o");
        auto sink = Add(u"Sink", "i");
        Connect(OutputPin(src, 0), InputPin(sink, 0));
        Show();
        return {src, sink};
    }
    // A point on the first connection line, outside the boxes.
    POINT OnLine()
    {
        // With no connection in the model at() throws, which fails the test. A line from 100, 40
        // to 140, 80 gives the point 120, 60.
        const ConnectionNode& line = main_->Model().connections.at(0);
        return {(line.start.x + line.end.x) / 2, (line.start.y + line.end.y) / 2};
    }
};

// One menu entry in a form that can be compared: the defaulted == takes in all three fields, so
// whole menus can be checked as vectors. An entry that opens a submenu has id 1.
struct Item {
    UINT id;  // 0 for a separator, the position's submenu otherwise
    std::string text;
    bool greyed;
    bool operator==(const Item&) const = default;
};

std::vector<Item> Items(HMENU menu)
{
    std::vector<Item> items;
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        // Cleared for each entry, so that a separator, which has no text, gives an empty string
        // and not the text before it.
        WCHAR text[130] = {};
        GetMenuStringW(menu, UINT(i), text, 130, MF_BYPOSITION);
        // For an entry with a submenu the high byte of the state is the number of items in it.
        // Five items give 0x0500, which leaves MF_SEPARATOR (0x0800) clear; the test for a
        // separator below holds for submenus of up to seven items.
        const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
        // GetMenuItemID gives -1 for an entry that opens a submenu, so 1 is put in its place.
        const UINT id = GetSubMenu(menu, i) ? 1 : GetMenuItemID(menu, i);
        items.push_back({state & MF_SEPARATOR ? 0 : id, Narrow(text), (state & MF_GRAYED) != 0});
    }
    return items;
}

// GoogleTest finds this by its name and argument type and uses it to print a mismatch: {122,
// "&Remove", true} is shown as "122 &Remove (grey)".
void PrintTo(const Item& item, std::ostream* os) { *os << item.id << " " << item.text << (item.greyed ? " (grey)" : ""); }

TEST_F(MainEditTest, DragFromAFreeOutputToAFreeInputConnects)
{
    auto src = Add(u"Src", "o");
    auto sink = Add(u"Sink", "i");
    Show();
    const POINT from = OnScreen(Centre(src)), to = OnScreen(Centre(sink));
    PlatformScreenInjectStylusDown(from.x, from.y);
    PlatformScreenInjectStylusMove(to.x, to.y);
    PlatformScreenInjectStylusUp(to.x, to.y);
    // The three injected events are handled here; before this call the graph is unchanged.
    Pump();
    EXPECT_EQ(Narrow(Describe()), "Sink,Src|Src:o>Sink:i");
    EXPECT_TRUE(seen_.empty());
    // A capture left behind would keep sending stylus input to the window after the drag.
    EXPECT_EQ(GetCapture(), nullptr);
}

// While dragging, the band from the source's right edge and the source's
// box are inverted on the screen; a filter with a free input is inverted
// while the stylus is over it and restored once it leaves; the release
// repaints everything as it was.
TEST_F(MainEditTest, DragDrawsTheBandAndHighlightsTheTargetWhileOverIt)
{
    auto src = Add(u"Src", "o");
    auto sink = Add(u"Sink", "i");
    Show();
    const RECT srcBox = main_->Model().FindNodePtr(src.get())->box;
    const RECT sinkBox = main_->Model().FindNodePtr(sink.get())->box;
    // Three pixels in from the corner the box shows its plain fill colour, clear of its edge.
    auto inside = [this](const RECT& box) { return OnScreenPixel(box.left + 3, box.top + 3); };
    // A band end in empty space, and the band's middle there too.
    const POINT start{srcBox.right, (srcBox.top + srcBox.bottom) / 2};
    POINT end{start.x, start.y + 120};
    RECT client;
    GetClientRect(main_->Handle(), &client);
    // Keeps the end inside the window: with a client height of 268 it can be at most 264.
    end.y = std::min<LONG>(end.y, client.bottom - 4);
    // Start and end have the same x, so the band is vertical and its middle lies exactly on it.
    const POINT middle{(start.x + end.x) / 2, (start.y + end.y) / 2};
    // If either point were inside a box, the colours checked below would be the box's and not the
    // band's.
    ASSERT_FALSE(PtInRect(&srcBox, middle) || PtInRect(&sinkBox, middle) || PtInRect(&sinkBox, end));
    // Inverting takes each part from 255: the box colour 128, 80, 0 becomes 127, 175, 255, and the
    // white background becomes black.
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0), inverted = RGB(127, 175, 255);
    ASSERT_EQ(OnScreenPixel(middle.x, middle.y), white);
    ASSERT_EQ(inside(srcBox), kBoxColour);

    const POINT from = OnScreen(Centre(src)), there = OnScreen(end), over = OnScreen(Centre(sink));
    PlatformScreenInjectStylusDown(from.x, from.y);
    PlatformScreenInjectStylusMove(there.x, there.y);
    Pump();
    EXPECT_EQ(OnScreenPixel(middle.x, middle.y), black) << "the band";
    EXPECT_EQ(inside(srcBox), inverted) << "the source";
    EXPECT_EQ(inside(sinkBox), kBoxColour);
    PlatformScreenInjectStylusMove(over.x, over.y);
    Pump();
    // Inverting the same pixels twice gives back the first colour, so white here means the old
    // band was undone when the stylus moved on.
    EXPECT_EQ(OnScreenPixel(middle.x, middle.y), white) << "the old band is gone";
    EXPECT_EQ(inside(sinkBox), inverted) << "the target under the stylus";
    PlatformScreenInjectStylusMove(there.x, there.y);
    Pump();
    EXPECT_EQ(inside(sinkBox), kBoxColour) << "left again";
    PlatformScreenInjectStylusUp(there.x, there.y);
    Pump();
    EXPECT_EQ(OnScreenPixel(middle.x, middle.y), white);
    EXPECT_EQ(inside(srcBox), kBoxColour);
    EXPECT_EQ(Narrow(Describe()), "Sink,Src|") << "released on empty space";
}

// A timer callback gets no pointer of the caller's, so the test and its callbacks share these. The
// test must set them before it starts the timer; gHold is in screen coordinates.
bool gMenuOpened = false;
POINT gHold{};
HWND gMain = nullptr;

void CALLBACK CloseMenu(HWND, UINT, UINT_PTR id, DWORD)
{
    // A timer repeats until it is killed. One without a window is known only by its id, so the
    // callback ends it with the id it is given.
    KillTimer(nullptr, id);
    // With no capture, or with the main window holding it, no menu is being tracked and an Escape
    // would go elsewhere.
    if (GetCapture() == nullptr || GetCapture() == gMain) return;
    PlatformScreenInjectKeyDown(VK_ESCAPE);
    PlatformScreenInjectKeyUp(VK_ESCAPE);
}

// Lifts the held stylus and taps the second item of the popup, which opens
// at the hold point; the menu holds the capture while it is tracked.
void CALLBACK TapSecondItem(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    const HWND capture = GetCapture();
    // Read before the stylus is lifted, while the held menu still has the capture. It also ends
    // the waiting loop in the test.
    gMenuOpened = capture && capture != gMain;
    // Lifted even if no menu opened, so that the stylus is not left down for what follows.
    PlatformScreenInjectStylusUp(gHold.x, gHold.y);
    if (!gMenuOpened) return;
    // The tap has to land in the second row, so the offset depends on the height of the menu's
    // items.
    PlatformScreenInjectStylusDown(gHold.x + 5, gHold.y + 31);
    PlatformScreenInjectStylusUp(gHold.x + 5, gHold.y + 31);
    SetTimer(nullptr, 0, 1500, CloseMenu);  // should the tap miss, the test fails instead of hanging
}

TEST_F(MainEditTest, HoldOnAFilterOpensItsMenuAndItsCommandArrives)
{
    auto [src, sink] = ConnectedPair();
    gMenuOpened = false;
    gMain = main_->Handle();
    gHold = OnScreen(Centre(sink));
    // While the menu is tracked the test is stuck inside Pump, so the tap must come from a timer,
    // which the menu's own message loop still serves.
    const UINT_PTR timer = SetTimer(nullptr, 0, 1200, TapSecondItem);
    PlatformScreenInjectStylusDown(gHold.x, gHold.y);
    // Waits for at least 100 * 20 ms = 2 seconds in all, longer than the timer's 1200 ms, and ends
    // early once the menu was seen.
    for (int i = 0; i < 100 && !gMenuOpened; ++i) {
        Pump();
        Sleep(20);
    }
    // If the callback never ran, this keeps it from firing in a later test.
    KillTimer(nullptr, timer);
    Pump();
    EXPECT_TRUE(gMenuOpened);
    EXPECT_EQ(Narrow(Describe()), "Src|") << "\"&Remove\" removed the held filter";
}

TEST_F(MainEditTest, DragReleasedOnItsSourceOrOnEmptySpaceConnectsNothing)
{
    auto src = Add(u"Src", "o");
    auto sink = Add(u"Sink", "i");
    Show();
    const POINT from = OnScreen(Centre(src));
    const POINT empty = OnScreen({230, 250});
    // The extra pixel makes the first round a real move that still ends inside the source's box;
    // the second ends on empty space.
    for (POINT to : {from, empty}) {
        PlatformScreenInjectStylusDown(from.x, from.y);
        PlatformScreenInjectStylusMove(to.x, to.y + 1);
        PlatformScreenInjectStylusUp(to.x, to.y + 1);
        Pump();
    }
    EXPECT_EQ(Narrow(Describe()), "Sink,Src|");
    EXPECT_TRUE(seen_.empty());
}

TEST_F(MainEditTest, FilterMenuOffersTheFirstFiveFreeOutputsInPinOrder)
{
    // Seven free outputs, two more than a submenu offers.
    auto seven = MakeEditFilter({u"Seven", "ooooooo"});
    ASSERT_EQ(graph_->AddFilter(seven.get(), u"Seven"), S_OK);
    Show();
    const POINT at = Centre(seven);
    HMENU menu = main_->BuildContextMenu(at.x, at.y);
    ASSERT_TRUE(menu);
    EXPECT_EQ(Items(menu), (std::vector<Item>{{111, "Show &Info", false},
                                              {122, "&Remove", false},
                                              {127, "&Disconnect Pins", false},
                                              {123, "Insert &After", false},
                                              {0, "", false},
                                              {1, "Connect", false},
                                              {1, "Render", false}}));
    std::vector<Item> connect, render;
    // Connect takes the ids 112 to 116 and Render 117 to 121, and 122 is "&Remove". A sixth entry
    // in either submenu would run into the id of another command.
    for (UINT k = 0; k < 5; ++k) {
        const std::string name = "Out" + std::to_string(k);
        connect.push_back({112 + k, name, false});
        render.push_back({117 + k, name, false});
    }
    // The submenus are found by position: four items and the separator come before them, at 0 to
    // 4.
    EXPECT_EQ(Items(GetSubMenu(menu, 5)), connect);
    EXPECT_EQ(Items(GetSubMenu(menu, 6)), render);
    DestroyMenu(menu);

    // "Render" on the fifth output: rendering a pin with nothing to render it
    // is told, and the dispatch refreshes the view.
    Command(kCtxRenderFirst + 4);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(Narrow(seen_[0]).rfind("Render Pin: Render pin: 8", 0), 0u) << Narrow(seen_[0]);
    EXPECT_TRUE(main_->RelayoutPending());
}

TEST_F(MainEditTest, MenusWithoutFreeOutputsAndForAConnection)
{
    auto [src, sink] = ConnectedPair();
    POINT at = Centre(src);
    HMENU menu = main_->BuildContextMenu(at.x, at.y);
    // The only output is connected, so the separator and both submenus are left out.
    EXPECT_EQ(Items(menu), (std::vector<Item>{{111, "Show &Info", false},
                                              {122, "&Remove", false},
                                              {127, "&Disconnect Pins", false},
                                              {123, "Insert &After", false}}));
    DestroyMenu(menu);

    at = OnLine();
    menu = main_->BuildContextMenu(at.x, at.y);
    // Id 122 is "&Remove" for a filter and "&Disconnect" for a connection; what is selected
    // decides what the command does.
    EXPECT_EQ(Items(menu), (std::vector<Item>{{111, "Show &Info", false},
                                              {122, "&Disconnect", false},
                                              {123, "&Insert Here", false}}));
    DestroyMenu(menu);
    // Far enough below the line to be outside its tolerance. No menu is made, so there is none to
    // destroy.
    EXPECT_EQ(main_->BuildContextMenu(at.x, at.y + 9 + kLineTolerance), nullptr) << "empty space";
}

TEST_F(MainEditTest, WhileRunningOnlyShowInfoAndTheSubmenusAreEnabled)
{
    // The first output gets connected and the second stays free, so that the submenus have an
    // entry to show as greyed.
    auto src = Add(u"Src", "oo");
    auto sink = Add(u"Sink", "i");
    Connect(OutputPin(src, 0), InputPin(sink, 0));
    Show();
    ASSERT_EQ(RunGraph(graph_), S_OK);
    ASSERT_EQ(GetGraphState(graph_), State_Running);
    POINT at = Centre(src);
    HMENU menu = main_->BuildContextMenu(at.x, at.y);
    EXPECT_EQ(Items(menu), (std::vector<Item>{{111, "Show &Info", false},
                                              {122, "&Remove", true},
                                              {127, "&Disconnect Pins", true},
                                              {123, "Insert &After", true},
                                              {0, "", false},
                                              {1, "Connect", false},
                                              {1, "Render", false}}));
    // The entry is the second output, yet its id is 112: the ids count the free outputs, not all
    // the pins.
    EXPECT_EQ(Items(GetSubMenu(menu, 5)), (std::vector<Item>{{112, "o", true}}));
    EXPECT_EQ(Items(GetSubMenu(menu, 6)), (std::vector<Item>{{117, "o", true}}));
    DestroyMenu(menu);
    at = OnLine();
    menu = main_->BuildContextMenu(at.x, at.y);
    EXPECT_EQ(Items(menu), (std::vector<Item>{{111, "Show &Info", false},
                                              {122, "&Disconnect", true},
                                              {123, "&Insert Here", true}}));
    DestroyMenu(menu);
    // The graph was started directly and not by a command, so the test stops it again before it
    // ends.
    StopGraph(graph_);
}

TEST_F(MainEditTest, RemoveAConnectedFilterAndDisconnectAConnection)
{
    auto src = Add(u"Src", "o");
    auto mid = Add(u"Mid", "io");
    auto sink = Add(u"Sink", "i");
    Connect(OutputPin(src, 0), InputPin(mid, 0));
    Connect(OutputPin(mid, 0), InputPin(sink, 0));
    Show();
    POINT at = Centre(mid);
    // The selection has to come right before the command, as kCtxRemove acts on whatever was
    // selected last.
    SelectAt(at);
    Command(kCtxRemove);
    EXPECT_EQ(Narrow(Describe()), "Sink,Src|");
    // The model still holds the old layout until this, so the node and the connections can be
    // checked only afterwards.
    Show();
    EXPECT_FALSE(main_->Model().FindNodePtr(mid.get()));
    EXPECT_TRUE(main_->Model().connections.empty());

    // This works only because removing the middle filter also freed the pins on both sides of it.
    Connect(OutputPin(src, 0), InputPin(sink, 0));
    Show();
    at = OnLine();
    SelectAt(at);
    // With a connection selected the same command only disconnects, and both filters stay.
    Command(kCtxRemove);
    EXPECT_EQ(Narrow(Describe()), "Sink,Src|");
    EXPECT_TRUE(seen_.empty());
}

TEST_F(MainEditTest, InsertHereThatFailsUpstreamIsToldAndACancelIsNot)
{
    auto [src, sink] = ConnectedPair();
    POINT at = OnLine();
    SelectAt(at);
    Answer({u""});
    Command(kCtxInsert);
    EXPECT_TRUE(seen_.empty());
    // A cancelled choice leaves the connection as it was and gives no message.
    EXPECT_EQ(Narrow(Describe()), "Sink,Src|Src:o>Sink:i");

    Show();
    // The line's place is taken from the new layout, and the selection is made again for the
    // second try.
    at = OnLine();
    SelectAt(at);
    Answer({u"Edit Picky"});
    Command(kCtxInsert);
    EXPECT_EQ(seen_, (std::vector<std::u16string>{u"Insert: Reconnect failed"}));
    // After the failed reconnection the chosen filter stays in the graph and the old connection is
    // gone: nothing comes after the bar.
    EXPECT_EQ(Narrow(Describe()), "Edit Picky,Sink,Src|");
}

// "Show Info" opens the Filter Info dialog for a filter; for a connection
// there is nothing to show and nothing opens.
TEST_F(MainEditTest, ShowInfoOnAConnectionOpensNothing)
{
    auto [src, sink] = ConnectedPair();
    POINT at = OnLine();
    SelectAt(at);
    Command(kCtxShowInfo);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(Narrow(Describe()), "Sink,Src|Src:o>Sink:i");

    at = Centre(src);
    SelectAt(at);
    Command(kCtxShowInfo);
    EXPECT_EQ(seen_, std::vector<std::u16string>{u"Filter Info"});
}

TEST_F(MainEditTest, CommandsWithoutTheirSelectionDoNothing)
{
    auto src = Add(u"Src", "o");
    Show();
    DestroyMenu(main_->BuildContextMenu(230, 250));  // empty space: nothing selected
    Command(kCtxDisconnectPins);
    // Show left no relayout pending, so a pending one here could only come from the command.
    EXPECT_FALSE(main_->RelayoutPending()) << "not even a repaint";
    POINT at = Centre(src);
    SelectAt(at);  // one pin cached
    // Only index 0 has a pin, so index 2 connects nothing; the view is refreshed all the same,
    // unlike after the command with no selection.
    Command(kCtxConnectFirst + 2);
    EXPECT_TRUE(main_->RelayoutPending());
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(Narrow(Describe()), "Src|");
}

} // namespace
} // namespace corvane::test
