// The main window in the test's process: its paint cycle, the video window
// through Run, Pause and Stop, New and Exit.
#include "main_window.h"
#include "resources.h"
#include "viewer_fixture.h"

#include <platform/modules.h>
#include <platform/screen_ext.h>

#include <memory>

namespace corvane::test {
namespace {

// Checks when the main window reads its graph and paints it, and how the video window and the
// renderer's child window follow the graph's state. A filter added to the graph reaches the model
// only after a relayout is asked for, by RefreshView or WM_SIZE, and a paint then takes place,
// which UpdateWindow forces at once. For video, AddRenderer comes first and Run or Pause from
// stopped then creates the window that takes in the renderer's child.
class MainWindowTest : public MainWindowFixture {
protected:
    // A renderer with a video window in the main window's own graph.
    ComPtr<IBaseFilter> AddRenderer()
    {
        ComPtr<IBaseFilter> renderer = MakeTestFilter(u"Video Renderer", "i", {.videoWindow = true});
        EXPECT_EQ(main_->Graph()->AddFilter(renderer.get(), u"Video Renderer"), S_OK);
        return renderer;
    }
    static RECT ClientOf(HWND hwnd)
    {
        RECT r{};
        GetClientRect(hwnd, &r);
        return r;
    }
    static RECT WindowOf(HWND hwnd)
    {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r;
    }
};

TEST_F(MainWindowTest, ShortenedByItsMenuBarAndEmptyAtTheFirstPaint)
{
    RECT client = ClientOf(main_->Handle());
    if (main_->MenuBar()) {
        EXPECT_EQ(client.right - client.left, 240);
        EXPECT_EQ(client.bottom - client.top, 268);
    }
    // UpdateWindow has the paint done before it returns, so the pending relayout can be checked on
    // the next line.
    UpdateWindow(main_->Handle());
    EXPECT_FALSE(main_->RelayoutPending());
    EXPECT_TRUE(main_->Model().rows.empty());
}

TEST_F(MainWindowTest, RefreshAndResizeReadTheGraphAgainAtTheNextPaint)
{
    // Uses up the first paint's relayout; otherwise the filter added below would be read by it and
    // the empty check would fail.
    UpdateWindow(main_->Handle());
    auto filter = MakeTestFilter(u"Late", "");
    main_->Graph()->AddFilter(filter.get(), u"Late");
    UpdateWindow(main_->Handle());
    EXPECT_TRUE(main_->Model().rows.empty()) << "the view is read only after a refresh";

    // Sending the message does not itself resize the window. It only runs the handler, which must
    // both mark the relayout and invalidate the window, as UpdateWindow paints nothing without an
    // update region.
    SendMessageW(main_->Handle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(240, 200));
    EXPECT_TRUE(main_->RelayoutPending());
    UpdateWindow(main_->Handle());
    ASSERT_EQ(main_->Model().rows.size(), 1u);
    EXPECT_EQ(main_->Model().rows[0][0].filter.get(), filter.get());

    // The paint draws the box where the layout put it.
    RECT box = main_->Model().rows[0][0].box;
    POINT corner{box.left + 3, box.top + 3};
    ClientToScreen(main_->Handle(), &corner);
    EXPECT_EQ(PlatformScreenPixel(corner.x, corner.y), RGB(128, 80, 0));
}

TEST_F(MainWindowTest, RunFromStoppedBringsTheVideoWindowWithTheRendererInside)
{
    auto renderer = AddRenderer();
    Command(kCmdShowVideo);
    EXPECT_FALSE(IsWindow(main_->Video().Handle())) << "Show Video before any run does nothing";

    Command(kCmdRun);
    HWND video = main_->Video().Handle();
    ASSERT_TRUE(IsWindow(video));
    EXPECT_TRUE(IsWindowVisible(video));
    EXPECT_EQ(GetForegroundWindow(), video);
    HWND child = VideoChildWindow(renderer);
    ASSERT_TRUE(child);
    EXPECT_EQ(GetParent(child), video);
    EXPECT_TRUE(IsWindowVisible(child));
    // A window rectangle is in screen coordinates and a client rectangle starts at 0, 0, so only
    // the widths and heights can be compared.
    RECT inner = WindowOf(child);
    RECT client = ClientOf(video);
    EXPECT_EQ(inner.right - inner.left, client.right);
    EXPECT_EQ(inner.bottom - inner.top, client.bottom);
    EXPECT_EQ(GetGraphState(main_->Graph()), State_Running);

    // The video window's menu bar drives the main window's graph.
    SendMessageW(video, WM_COMMAND, MAKEWPARAM(kCmdStop, 0), 0);
    EXPECT_EQ(GetGraphState(main_->Graph()), State_Stopped);
    // The same command sent to the video window goes the other way and brings the main window to
    // the front.
    SendMessageW(video, WM_COMMAND, MAKEWPARAM(kCmdShowVideo, 0), 0);
    EXPECT_EQ(GetForegroundWindow(), main_->Handle());
}

TEST_F(MainWindowTest, PauseThenRunLeavesTheVideoAloneAndStopKeepsIt)
{
    auto renderer = AddRenderer();
    // Pause from stopped already creates the video window and attaches the child, so the Run below
    // has nothing left to attach.
    Command(kCmdPause);
    HWND video = main_->Video().Handle();
    HWND child = VideoChildWindow(renderer);
    ASSERT_TRUE(IsWindow(video) && child);
    MoveWindow(child, 1, 1, 7, 7, FALSE);  // a mark the next Run must not undo
    Command(kCmdRun);
    EXPECT_EQ(GetGraphState(main_->Graph()), State_Running);
    // The width is still the 7 set above; attaching again would have made it the client area's
    // width, as the last check shows after a stop.
    EXPECT_EQ(WindowOf(child).right - WindowOf(child).left, 7);

    Command(kCmdStop);
    EXPECT_TRUE(IsWindow(video));
    EXPECT_EQ(GetParent(child), video);
    Command(kCmdRun);  // from stopped again: attached and sized anew
    EXPECT_EQ(WindowOf(child).right - WindowOf(child).left, ClientOf(video).right);
}

TEST_F(MainWindowTest, NewWhileRunningStopsAndDetachesTheOldGraph)
{
    auto renderer = AddRenderer();
    Command(kCmdRun);
    // Adding the renderer does not refresh the view. The row has to be there before New, or the
    // empty rows at the end would prove nothing.
    main_->RefreshView();
    UpdateWindow(main_->Handle());
    ASSERT_EQ(main_->Model().rows.size(), 1u);
    // Keeps the old graph alive so that its state can still be asked for after New.
    GraphRef old = main_->Graph();
    HWND child = VideoChildWindow(renderer);

    Command(kCmdNew);
    EXPECT_NE(main_->Graph().get(), old.get());
    EXPECT_EQ(GetGraphState(old), State_Stopped);
    EXPECT_NE(GetParent(child), main_->Video().Handle());
    EXPECT_FALSE(IsWindowVisible(child));
    UpdateWindow(main_->Handle());
    EXPECT_TRUE(main_->Model().rows.empty());
}

TEST_F(MainWindowTest, ExitWithTheVideoWindowOpenEndsWithBothWindowsGone)
{
    {
        auto renderer = AddRenderer();
        Command(kCmdRun);
    }
    // Both handles are read before Exit, while the windows still exist.
    HWND main = main_->Handle();
    HWND video = main_->Video().Handle();
    ASSERT_TRUE(IsWindow(video));
    Command(kCmdExit);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(video));
    EXPECT_TRUE(Pump()) << "the message loop is told to end";
    main_.reset();  // the graph goes with the main window; TearDown checks no filter is left
}

} // namespace
} // namespace corvane::test
