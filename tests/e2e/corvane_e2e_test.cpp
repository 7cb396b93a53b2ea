// The real corvane binary, headless, driven by input scripts: what the screen
// shows (read back from the script's PNG snapshots), its exit code, and the
// single-instance rule. Under Xvfb the SDL2 window is driven with xdotool
// (skipped when Xvfb or xdotool is missing).
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <wait_until.h>

namespace {

namespace fs = std::filesystem;
using namespace e2e;

class CorvaneEndToEnd : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder_.Path(name); }

    // Starts corvane with args, the headless screen, a hive of this test and
    // the script (none when empty). Returns the process id.
    pid_t Start(const std::vector<std::string>& args, const std::string& script)
    {
        std::vector<std::string> env = ViewerEnvironment(folder_);
        env.insert(env.end(), {"CORVANE_PRESENTER=headless", "CORVANE_E2E_MARKER=" + Path("marker")});
        if (!script.empty()) {
            std::string name = Path("script" + std::to_string(scripts_++));
            std::ofstream(name) << script;
            env.push_back("CORVANE_INPUT_SCRIPT=" + name);
        }
        pid_t pid = Spawn(CORVANE_BINARY, args, env);
        EXPECT_NE(pid, 0);
        return pid;
    }
    static int Wait(pid_t pid, int seconds = kLimitMs / 1000) { return WaitExit(pid, seconds); }
    int Run(const std::vector<std::string>& args, const std::string& script) { return Wait(Start(args, script)); }
    Picture Snapshot(const std::string& name)
    {
        Picture picture;
        EXPECT_TRUE(picture.Load(Path(name))) << name;
        return picture;
    }

    TempFolder folder_{"corvane-e2e"};
    int scripts_ = 0;
};

// The client area of the main window: under the 26-pixel top bar, above the
// 26-pixel menu bar.
constexpr int kTop = 26, kBottom = 294;

TEST_F(CorvaneEndToEnd, NoArgumentsOpensAnEmptyView)
{
    ASSERT_EQ(Run({}, "wait 500\nsnapshot " + Path("empty.png") + "\nexit\n"), 0);
    Picture screen = Snapshot("empty.png");
    EXPECT_EQ(screen.Count(kWhite, 0, kTop, 240, kBottom), 240 * (kBottom - kTop));
}

TEST_F(CorvaneEndToEnd, ShortArgumentIsRenderedAndItsFailureToldBeforeTheWindow)
{
    // After the box, pictures every 250 ms for up to 5 s: the empty view must
    // show in one of them, however slow the machine (a sanitizer build) is.
    std::string script = "wait 500\nsnapshot " + Path("box.png") + "\nkey RETURN\n";
    constexpr int kLooks = 20;
    for (int i = 0; i < kLooks; ++i)
        script += "wait 250\nsnapshot " + Path("after" + std::to_string(i) + ".png") + "\n";
    ASSERT_EQ(Run({"abc"}, script + "exit\n"), 0);
    // The message box dims the screen; once dismissed the empty view opens.
    EXPECT_NE(Snapshot("box.png").At(3, 60), kWhite);
    bool emptyView = false;
    for (int i = 0; i < kLooks && !emptyView; ++i)
        emptyView = Snapshot("after" + std::to_string(i) + ".png").At(3, 60) == kWhite;
    EXPECT_TRUE(emptyView);
    EXPECT_FALSE(fs::exists(Path("marker"))) << "three characters are never a library";
}

// A named pipe without a writer is no media file: the viewer must say so as
// it does for a missing file, not wait in the open for a writer that never
// comes (the script starts only once the viewer waits for input).
TEST_F(CorvaneEndToEnd, APipeArgumentIsRefusedLikeAMissingFile)
{
    ASSERT_EQ(mkfifo(Path("pipe.mp4").c_str(), 0600), 0);
    auto box = [this](const std::string& argument, const std::string& name) {
        std::string script = "wait 300\nsnapshot " + Path(name) + "\nkey RETURN\nwait 300\nexit\n";
        EXPECT_EQ(Run({argument}, script), 0) << argument;
        return Snapshot(name);
    };
    Picture pipe = box(Path("pipe.mp4"), "pipe.png");
    Picture missing = box(Path("missing.mp4"), "missing.png");
    ASSERT_EQ(pipe.Width(), missing.Width());
    ASSERT_EQ(pipe.Height(), missing.Height());
    int differing = 0;
    for (int y = 0; y < pipe.Height(); ++y)
        for (int x = 0; x < pipe.Width(); ++x) differing += !(pipe.At(x, y) == missing.At(x, y));
    EXPECT_EQ(differing, 0) << "the same \"Failed to render file\" box";
    EXPECT_NE(pipe.At(3, 60), kWhite) << "a message box dims the screen";
}

// The script's exit (the SDL2 window's close goes the same way) ends the
// program from any screen: a message box before the main window exists, a
// modal dialog of the main window, an open menu.
TEST_F(CorvaneEndToEnd, ExitEndsTheProgramFromAnyScreen)
{
    const struct {
        const char* screen;
        std::vector<std::string> args;
        std::string before;
    } cases[] = {
        {"the start-up message box of a failed render", {"abc"}, "wait 300\n"},
        {"the open dialog", {}, "wait 400\ntap 60 306\nwait 800\n"},
        {"the Graph menu", {}, "wait 400\ntap 180 306\nwait 800\n"},
        {"the Select dialog of Insert Filter", {}, "wait 400\n" + InsertFilterFromMenu().Script(folder_) + "wait 800\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(Run(c.args, c.before + "snapshot " + Path("before-exit.png") + "\nexit\n"), 0);
        EXPECT_LT(Snapshot("before-exit.png").Count(kWhite, 0, kTop, 240, kBottom), 240 * (kBottom - kTop))
            << "the screen was up when the exit came";
    }
}

TEST_F(CorvaneEndToEnd, LibraryArgumentInCapitalsIsRegisteredThenTheClipRendered)
{
    std::vector<std::string> args = {"E2E_MARKER.DLL"};
    const char* clip = getenv("CORVANE_E2E_CLIP");
    bool withClip = clip && fs::exists(clip);
    if (withClip) args.push_back(clip);
    ASSERT_EQ(Run(args, "wait 800\nsnapshot " + Path("graph.png") + "\nexit\n"), 0);
    EXPECT_TRUE(fs::exists(Path("marker")));
    if (!withClip) GTEST_SKIP() << "no sample clip (CORVANE_E2E_CLIP): library part only";
    EXPECT_GT(Snapshot("graph.png").Count(kBrown, 0, kTop, 240, kBottom), 500) << "the rendered graph is drawn";
}


TEST_F(CorvaneEndToEnd, RunShowsTheClipInTheVideoWindowAndExitEndsEverything)
{
    const char* clip = getenv("CORVANE_E2E_CLIP");
    if (!clip || !fs::exists(clip)) GTEST_SKIP() << "no sample clip (CORVANE_E2E_CLIP)";
    // The video window has the same menu bar layout; its Graph menu holds only State.
    std::string script = "wait 1000\nsnapshot " + Path("view.png") + "\n" + RunFromMenu().Script(folder_) + "wait 3000\nsnapshot " +
                         Path("video.png") + "\ntap 60 306\nwait 400\nsnapshot " + Path("back.png") + "\n" +
                         ExitFromMenu().Script(folder_);
    int code = Run({clip}, script);
    EXPECT_EQ(code, 0) << "Exit from the menu ends the program with the video window open";
    EXPECT_EQ(Snapshot("view.png").Vivid(0, kTop, 240, kBottom), 0);
    EXPECT_GT(Snapshot("video.png").Vivid(0, kTop, 240, kBottom), 20000) << "the renderer fills the video window's client area";
    EXPECT_GT(Snapshot("back.png").Count(kBrown, 0, kTop, 240, kBottom), 500) << "Show Graph brings the view back";
}

TEST_F(CorvaneEndToEnd, RenderFileSoftKeyCancelledDoesNothingThenRendersTheChosenFile)
{
    const char* clip = getenv("CORVANE_E2E_CLIP");
    if (!clip || !fs::exists(clip)) GTEST_SKIP() << "no sample clip (CORVANE_E2E_CLIP)";
    // The open dialog: its Name box and Open button.
    std::string script = "wait 400\ntap 60 306\nwait 400\nkey ESCAPE\nwait 300\nsnapshot " + Path("cancelled.png") +
                         "\ntap 60 306\nwait 400\ntap 140 253\ntext " + std::string(clip) +
                         "\ntap 75 277\nwait 4000\nsnapshot " + Path("rendered.png") + "\nexit\n";
    ASSERT_EQ(Run({}, script), 0);
    Picture cancelled = Snapshot("cancelled.png");
    EXPECT_EQ(cancelled.Count(kWhite, 0, kTop, 240, kBottom), 240 * (kBottom - kTop)) << "no message, no change";
    EXPECT_GT(Snapshot("rendered.png").Count(kBrown, 0, kTop, 240, kBottom), 500);
}

TEST_F(CorvaneEndToEnd, SecondInstanceBringsTheFirstForwardAndEnds)
{
    // The first one stays until the test ends it, however long the second
    // takes to start.
    pid_t first = Start({}, "");
    // Its main window is listed in the window directory once it exists.
    fs::path listing = fs::path(folder_.path()) / "corvane" / "windows-headless" / (std::to_string(first) + ".windows");
    ASSERT_TRUE(test_support::WaitUntil([&] { return fs::exists(listing); }, std::chrono::milliseconds(kLimitMs)));
    EXPECT_EQ(Run({}, ""), 0) << "the second instance ends at once";
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first one is still running";
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
}

// ---- Two clips: no dead end ------------------------------------------------------

// The second of two clips in one graph plays in the renderer's own window,
// which covers the screen below the top bar and has no menu bar. The way
// back: the Home key lists the windows, the main window is chosen and stops
// the graph; a tap on the top bar's title brings the video's window back, at
// rest, and Back sends it behind again.
Gestures TwoClipsAndTheWayBack()
{
    // Switcher rows are 20 pixels from the top bar down, front window first.
    return Gestures()
        .Wait(1000)
        .Then(RunFromMenu())
        .Wait(1500)
        .Look("alone1")
        .Wait(600)
        .Look("alone2")
        .Key("THOME")
        .Wait(400)
        .Tap(60, 76) // ActiveMovie Window, Video Window, corvane
        .Wait(600)
        .Look("main")
        .Then(StopFromMenu())
        .Wait(600)
        .Tap(60, 12)
        .Wait(400)
        .Tap(60, 56) // corvane, ActiveMovie Window, Video Window
        .Wait(600)
        .Look("stopped1")
        .Wait(600)
        .Look("stopped2")
        .Key("ESCAPE")
        .Wait(600)
        .Look("behind")
        .Then(ExitFromMenu());
}

// Pixels that differ between two pictures of the client area, every other one.
int Changed(const Picture& a, const Picture& b)
{
    int changed = 0;
    for (int py = 30; py < 290; py += 2)
        for (int px = 0; px < 240; px += 2) changed += !(a.At(px, py) == b.At(px, py));
    return changed;
}

void ExpectTheWayBack(const TempFolder& folder, const std::string& extension)
{
    Picture alone1, alone2, main, stopped1, stopped2, behind;
    ASSERT_TRUE(alone1.Load(folder.Path("alone1" + extension)) && alone2.Load(folder.Path("alone2" + extension)) &&
                main.Load(folder.Path("main" + extension)) && stopped1.Load(folder.Path("stopped1" + extension)) &&
                stopped2.Load(folder.Path("stopped2" + extension)) && behind.Load(folder.Path("behind" + extension)));
    EXPECT_GT(alone1.Vivid(0, kTop, 240, 320), 20000) << "the second clip covers the screen below the top bar";
    EXPECT_GT(Changed(alone1, alone2), 50) << "and plays";
    EXPECT_GT(main.Count(kBrown, 0, kTop, 240, kBottom), 500) << "the Home key's list brings the main window";
    EXPECT_GT(stopped1.Vivid(0, kTop, 240, 320), 20000) << "the title's list brings the video back";
    EXPECT_EQ(Changed(stopped1, stopped2), 0) << "the graph was stopped from the main window";
    EXPECT_GT(behind.Count(kBrown, 0, kTop, 240, kBottom), 500) << "Back sends the video behind the main window";
}

// The two clips: the sample clip and the benchmark's twenty-second one, so
// that the second still plays when the way back is taken.
std::vector<std::string> TwoClips(const char* clip)
{
    return {clip, (fs::path(clip).parent_path() / "bench640.mp4").string()};
}

TEST_F(CorvaneEndToEnd, TwoClipsHeadlessHomeKeyLeadsBackToTheMainWindowWhichStopsTheGraph)
{
    const char* clip = getenv("CORVANE_E2E_CLIP");
    if (!clip || !fs::exists(TwoClips(clip)[1])) GTEST_SKIP() << "no sample clips (CORVANE_E2E_CLIP)";
    EXPECT_EQ(Run(TwoClips(clip), TwoClipsAndTheWayBack().Script(folder_)), 0) << "Exit from the main window";
    ExpectTheWayBack(folder_, ".png");
}

// ---- Under Xvfb, as a person would ---------------------------------------------

TEST_F(CorvaneEndToEnd, UnderXvfbTheGraphMenuExitEndsTheProgram)
{
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
    XvfbRun x;
    ASSERT_TRUE(x.Start(CORVANE_BINARY, folder_, {})) << "no SDL2 window";
    Picture window;
    ASSERT_TRUE(x.WaitFor(window, [](const Picture& p) { return p.At(120, 150) == kWhite; })) << "the empty view";
    EXPECT_NE(window.At(120, 310), kWhite) << "the menu bar";
    x.Play(ExitFromMenu());
    EXPECT_EQ(x.WaitCorvane(kLimitMs / 1000), 0);
}

// As a person would: open the clip, see its graph, run it from the menu bar,
// watch the video play, go back to the graph and exit.
TEST_F(CorvaneEndToEnd, UnderXvfbTheClipIsDrawnRunFromTheMenuAndPlays)
{
    const char* clip = getenv("CORVANE_E2E_CLIP");
    if (!clip || !fs::exists(clip)) GTEST_SKIP() << "no sample clip (CORVANE_E2E_CLIP)";
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
    XvfbRun x;
    ASSERT_TRUE(x.Start(CORVANE_BINARY, folder_, {clip})) << "no SDL2 window";

    // Two chains from one splitter: splitter, decoder, renderer on the first
    // row; the audio decoder and renderer on the second, under the first's
    // second and third columns.
    struct Point {
        int x, y;
    };
    const Point boxes[] = {{40, 70}, {120, 70}, {200, 70}, {120, 200}, {200, 200}};
    Picture window;
    ASSERT_TRUE(x.WaitFor(window, [](const Picture& p) { return p.At(40, 70) == kBrown; })) << "the graph view";
    for (Point p : boxes) EXPECT_EQ(window.At(p.x, p.y), kBrown) << "a box at " << p.x << "," << p.y;
    EXPECT_EQ(window.At(40, 200), kWhite) << "the placeholder cell stays empty";

    x.Play(Gestures().Then(RunFromMenu()).Wait(1500).Look("first").Wait(500).Look("second").Then(ShowGraph()).Wait(600).Look("back"));
    Picture first, second, back;
    ASSERT_TRUE(first.Load(Path("first.xwd")) && second.Load(Path("second.xwd")) && back.Load(Path("back.xwd")));
    int changed = Changed(first, second);
    EXPECT_GT(first.Vivid(0, kTop, 240, kBottom), 20000) << "the video fills the Video Window";
    EXPECT_GT(changed, 50) << "the frames change while the clip plays";
    EXPECT_EQ(back.At(40, 70), kBrown) << "Show Graph brings the view back";
    x.Play(ExitFromMenu());
    EXPECT_EQ(x.WaitCorvane(kLimitMs / 1000), 0);
}

TEST_F(CorvaneEndToEnd, UnderXvfbTwoClipsHomeKeyLeadsBackToTheMainWindowWhichStopsTheGraph)
{
    const char* clip = getenv("CORVANE_E2E_CLIP");
    if (!clip || !fs::exists(TwoClips(clip)[1])) GTEST_SKIP() << "no sample clips (CORVANE_E2E_CLIP)";
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
    XvfbRun x;
    ASSERT_TRUE(x.Start(CORVANE_BINARY, folder_, TwoClips(clip))) << "no SDL2 window";
    Picture window;
    ASSERT_TRUE(x.WaitFor(window, [](const Picture& p) { return p.Count(kBrown, 0, kTop, 240, kBottom) > 500; }))
        << "the graph view";
    x.Play(TwoClipsAndTheWayBack());
    EXPECT_EQ(x.WaitCorvane(10), 0) << "Exit from the main window";
    ExpectTheWayBack(folder_, ".xwd");
}

} // namespace
