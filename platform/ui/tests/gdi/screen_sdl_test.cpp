// The SDL2 presenter under a real X server (Xvfb): the probe's frame shows in
// the window scaled by CORVANE_SCALE, and clicks arrive as stylus events at
// the device pixel under the pointer. Skipped where Xvfb, xdotool or xwd is
// not installed.
#include "child_process.h"
#include "xwd_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <signal.h>
#include <wait_until.h>

namespace {

constexpr int kScale = 2;
// A limit for anything that waits on another process: generous, since a
// loaded machine is slow; a test that passes never waits this long.
constexpr int kLimitMs = 60000;

class SdlPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool", "xwd"})
            if (!ProgramExists(tool)) GTEST_SKIP() << tool << " is not installed";
        // -displayfd picks a free display and prints its number.
        xvfb_ = ChildProcess::Start(
            {"Xvfb", "-displayfd", "1", "-screen", "0", "800x800x24", "-nolisten", "tcp"}, {}, false);
        std::string number;
        ASSERT_TRUE(xvfb_.ReadUntil("\n", kLimitMs, &number)) << "Xvfb did not start";
        display_ = ":" + number.substr(0, number.find('\n'));
        env_ = {"DISPLAY=" + display_, "CORVANE_PRESENTER=sdl", "CORVANE_SCALE=" + std::to_string(kScale),
                "SDL_VIDEODRIVER=x11"};
        // The probe's quiet spell outlasts any wait here: the test ends it.
        probe_ = ChildProcess::Start({SCREEN_PROBE, std::to_string(2 * kLimitMs)}, env_);
        ASSERT_TRUE(probe_.ReadUntil("ready\n", kLimitMs, &output_)) << output_;
        ASSERT_NE(output_.find("presenter sdl"), std::string::npos) << output_;
        // Mapped, not only created: input and dumps need a viewable window.
        std::string found = RunCommand({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Corvane"}, env_,
                                       kLimitMs);
        window_ = found.substr(0, found.find('\n'));
        ASSERT_FALSE(window_.empty());
    }
    void TearDown() override
    {
        probe_.Kill();
        xvfb_.Kill();
    }

    // The window once it shows the probe's frame (the presenter draws it
    // again on the expose that follows mapping), or the last dump at the limit.
    XwdImage FrameShown()
    {
        XwdImage image;
        test_support::WaitUntil(
            [&] {
                image = XwdImage();
                std::string dump = RunCommand({"xwd", "-silent", "-id", window_}, env_, kLimitMs, nullptr, false);
                return image.Parse(dump) && image.width() == 240 * kScale && image.Pixel(1, 1) == 0xFF0000u;
            },
            std::chrono::milliseconds(kLimitMs));
        return image;
    }
    // Moves the pointer to window pixel (x, y) until the server reports it
    // over the probe's window: a click sent before then goes elsewhere.
    bool PointAt(int x, int y)
    {
        return test_support::WaitUntil(
            [&] {
                RunCommand({"xdotool", "mousemove", "--sync", "--window", window_, std::to_string(x),
                            std::to_string(y)},
                           env_, kLimitMs);
                std::string where = RunCommand({"xdotool", "getmouselocation", "--shell"}, env_, kLimitMs);
                return where.find("WINDOW=" + window_ + "\n") != std::string::npos;
            },
            std::chrono::milliseconds(kLimitMs));
    }
    void Click(int x, int y, int button)
    {
        ASSERT_TRUE(PointAt(x, y)) << "the pointer never got over the window";
        RunCommand({"xdotool", "click", std::to_string(button)}, env_, kLimitMs);
    }
    // Reads the probe's output until it holds text.
    bool ProbeSays(const std::string& text) { return probe_.ReadUntil(text, kLimitMs, &output_); }

    ChildProcess xvfb_, probe_;
    std::string display_, window_, output_;
    std::vector<std::string> env_;
};

TEST_F(SdlPresenterTest, TheWindowShowsThePresentedFrameScaled)
{
    XwdImage image = FrameShown();
    ASSERT_EQ(image.width(), 240 * kScale);
    ASSERT_EQ(image.height(), 320 * kScale);
    // Device pixel (x, y) covers window pixels (2x .. 2x+1, 2y .. 2y+1).
    auto at = [&](int x, int y) { return image.Pixel(x * kScale + 1, y * kScale + 1); };
    EXPECT_EQ(at(10, 10), 0xFF0000u);
    EXPECT_EQ(at(110, 110), 0x00FF00u);
    EXPECT_EQ(at(119, 119), 0x00FF00u);
    EXPECT_EQ(image.Pixel(120 * kScale, 120 * kScale), 0x0000FFu);
    EXPECT_EQ(image.Pixel(100 * kScale, 100 * kScale), 0x00FF00u);
    EXPECT_EQ(image.Pixel(100 * kScale - 1, 100 * kScale - 1), 0xFF0000u);
    EXPECT_EQ(at(200, 300), 0x0000FFu);
}

TEST_F(SdlPresenterTest, ClicksArriveAsStylusEventsAtTheDevicePixel)
{
    // Window pixel (41, 61) lies in device pixel (20, 30).
    Click(41, 61, 1);
    ASSERT_TRUE(ProbeSays("event 2 ")) << output_;
    EXPECT_NE(output_.find("event 0 20 30 0"), std::string::npos) << output_;
    EXPECT_NE(output_.find("event 2 20 30 0"), std::string::npos) << output_;
    EXPECT_LT(output_.find("event 0 20 30"), output_.find("event 2 20 30"));

    Click(300, 401, 3);
    ASSERT_TRUE(ProbeSays("event 3 ")) << output_;
    EXPECT_NE(output_.find("event 3 150 200 0"), std::string::npos) << output_;
}

// A busy machine can hand the presenter the focus event and a click at once;
// the click is still a stylus event. The probe is held stopped while the
// window gets the focus and the click, so that both wait for it together.
TEST_F(SdlPresenterTest, AClickThatComesWithTheFocusStillArrives)
{
    // The focus away to the root window (the one under the pointer off ours).
    RunCommand({"xdotool", "mousemove", "--sync", "700", "700"}, env_, kLimitMs);
    std::string where = RunCommand({"xdotool", "getmouselocation", "--shell"}, env_, kLimitMs);
    size_t at = where.find("WINDOW=");
    ASSERT_NE(at, std::string::npos) << where;
    std::string root = where.substr(at + 7, where.find('\n', at) - at - 7);
    RunCommand({"xdotool", "windowfocus", "--sync", root}, env_, kLimitMs);

    kill(probe_.pid, SIGSTOP);
    RunCommand({"xdotool", "windowfocus", "--sync", window_}, env_, kLimitMs);
    RunCommand({"xdotool", "mousemove", "--sync", "--window", window_, "41", "61", "click", "1"}, env_, kLimitMs);
    kill(probe_.pid, SIGCONT);
    ASSERT_TRUE(ProbeSays("event 2 ")) << output_;
    EXPECT_NE(output_.find("event 0 20 30 0"), std::string::npos) << output_;
    EXPECT_NE(output_.find("event 2 20 30 0"), std::string::npos) << output_;
}

} // namespace
