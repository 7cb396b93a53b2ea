// The real corvane binary, used as a person would: render the sample clip,
// insert "Tarn Monitor" on the line between the splitter and the video
// decoder and name its log, insert "Serial to File" after the decoder and
// name its file, run and stop; then, in a new graph, play the written file
// back through "Serial from file" into a renderer. Once on the headless
// screen with an input script, once under Xvfb with xdotool on the SDL2
// window (skipped without Xvfb, xdotool and xwd). Afterwards the monitor's
// log and the stream file are read.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace e2e;

constexpr int kTop = 26, kBottom = 294; // the client area, between top bar and menu bar

// The whole session. Screen points: the Select dialog's row "Serial from
// file" and its default button.
Gestures Session(const std::string& log, const std::string& stream)
{
    Gestures g;
    g.Wait(1500).Look("rendered");
    g.Then(MonitorAndSerialToFile(log, stream)).Look("recording");
    // Run for two seconds, back to the graph, stop.
    g.Then(RunFromMenu()).Wait(2000).Then(ShowGraph()).Wait(600).Then(StopFromMenu()).Wait(800);
    // A new graph: "Serial from file" on the written file, its pin rendered, run.
    g.Then(NewFromMenu()).Wait(800).Then(InsertFilterFromMenu()).Wait(1000);
    g.Tap(50, 107).Wait(300).Tap(161, 204).Wait(1500);
    g.Then(NameFile(stream)).Wait(1500);
    g.Then(RenderPinFromMenu()).Wait(1500).Look("playback");
    g.Then(RunFromMenu()).Wait(1500).Look("playing").Wait(500).Look("later");
    g.Then(ShowGraph()).Wait(600).Then(StopFromMenu()).Wait(800).Then(ExitFromMenu());
    return g;
}

// UTF-16LE bytes as text; false when any unit is outside ASCII, which the
// monitor's lines never hold (so a log in another encoding is caught).
bool AsciiFromUtf16le(const std::string& bytes, std::string& text)
{
    if (bytes.size() % 2 != 0) return false;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        if (bytes[i + 1] != 0 || (bytes[i] & 0x80) != 0) return false;
        text += bytes[i];
    }
    return true;
}

class CorvaneEditingEndToEnd : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const char* clip = getenv("CORVANE_E2E_CLIP");
        if (!clip || !fs::exists(clip)) GTEST_SKIP() << "no sample clip (CORVANE_E2E_CLIP)";
        clip_ = clip;
        if (UnderXvfb() && !HaveXvfbTools()) GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
    }
    static bool UnderXvfb() { return GetParam(); }

    // Plays the session; corvane's exit code.
    int Play(const Gestures& session)
    {
        if (UnderXvfb()) {
            XvfbRun x;
            if (!x.Start(CORVANE_BINARY, folder_, {clip_})) return -2;
            Picture view; // the session's times count from the rendered graph, as the script's do
            if (!x.WaitFor(view, [](const Picture& p) { return p.At(40, 70) == kBrown; })) return -3;
            x.Play(session);
            return x.WaitCorvane(kLimitMs / 1000);
        }
        std::ofstream(folder_.Path("script")) << session.Script(folder_);
        std::vector<std::string> env = ViewerEnvironment(folder_);
        env.insert(env.end(), {"CORVANE_PRESENTER=headless", "CORVANE_INPUT_SCRIPT=" + folder_.Path("script")});
        return WaitExit(Spawn(CORVANE_BINARY, {clip_}, env), 150);
    }
    Picture Look(const std::string& name)
    {
        Picture picture;
        EXPECT_TRUE(picture.Load(folder_.Path(name + (UnderXvfb() ? ".xwd" : ".png")))) << name;
        return picture;
    }
    std::vector<std::string> LogLines(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {}), text;
        EXPECT_TRUE(AsciiFromUtf16le(bytes, text)) << "UTF-16LE text";
        std::vector<std::string> lines;
        std::istringstream split(text);
        for (std::string line; std::getline(split, line);) lines.push_back(line);
        return lines;
    }

    TempFolder folder_{"corvane-editing-e2e"};
    std::string clip_;
};

TEST_P(CorvaneEditingEndToEnd, MonitorLogsTheVideoLineAndTheDecodedStreamPlaysBackFromItsFile)
{
    const std::string log = folder_.Path("monitor.log"), stream = folder_.Path("video.tarn");
    ASSERT_EQ(Play(Session(log, stream)), 0) << "the session ends with Exit";

    // The monitor's log: the type agreed while connecting comes before any
    // sample; Run and samples follow. Samples may come before the Run line:
    // the graph pauses every filter before it runs them, and a source's
    // thread delivers as soon as it is paused.
    ASSERT_TRUE(fs::exists(log)) << "the save dialog's name is the monitor's log";
    std::vector<std::string> lines = LogLines(log);
    auto first = [&](const std::string& word) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(word) != std::string::npos) return int(i);
        return -1;
    };
    int check = first("CheckInputType"), set = first("SetType"), run = first(" Run"), sample = first(" Sample");
    EXPECT_GE(check, 0);
    EXPECT_GE(set, 0);
    ASSERT_GE(run, 0);
    ASSERT_GE(sample, 0);
    EXPECT_LT(check, sample) << "the type is checked while connecting, before any sample";
    EXPECT_LT(set, sample) << "the type is agreed while connecting, before any sample";
    EXPECT_LT(set, run) << "connecting comes before Run";
    int samples = 0;
    for (const std::string& line : lines) samples += line.find(" Sample") != std::string::npos;
    EXPECT_GT(samples, 10) << "two seconds of 25 fps video pass the monitor";

    // Decoded pictures are large: two seconds of them are megabytes.
    ASSERT_TRUE(fs::exists(stream)) << "the save dialog's name is the sink's file";
    EXPECT_GT(fs::file_size(stream), 1'000'000u);

    // What the screen showed on the way, at the boxes the layout gives.
    struct Point {
        int x, y;
    };
    auto boxes = [&](const char* name, std::vector<Point> points) {
        Picture picture = Look(name);
        for (Point p : points) EXPECT_EQ(picture.At(p.x, p.y), kBrown) << name << ": a box at " << p.x << "," << p.y;
    };
    boxes("rendered", {{40, 70}, {120, 70}, {200, 70}, {120, 200}, {200, 200}});
    boxes("monitored", {{32, 110}, {92, 110}, {152, 110}, {212, 110}, {92, 250}, {152, 250}});
    Picture reconnect = Look("reconnect");
    EXPECT_EQ(reconnect.At(120, 160), kWhite) << "the message box";
    EXPECT_NE(reconnect.At(120, 183), kWhite) << "its OK button";
    // The sink took the renderer's place; the renderer stands alone below.
    boxes("recording", {{30, 85}, {90, 85}, {150, 85}, {210, 85}, {90, 175}, {150, 175}, {30, 265}});
    boxes("playback", {{60, 110}, {180, 110}});
    Picture playing = Look("playing"), later = Look("later");
    int changed = 0;
    for (int y = kTop; y < kBottom; y += 2)
        for (int x = 0; x < 240; x += 2) changed += !(playing.At(x, y) == later.At(x, y));
    EXPECT_GT(playing.Vivid(0, kTop, 240, kBottom), 20000) << "the played-back video fills the Video Window";
    EXPECT_GT(changed, 50) << "its frames change";
}

INSTANTIATE_TEST_SUITE_P(Screens, CorvaneEditingEndToEnd, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Xvfb" : "Headless"; });

} // namespace
