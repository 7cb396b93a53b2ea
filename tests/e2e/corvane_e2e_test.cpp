// The real corvane binary, headless, driven by input scripts: what the screen
// shows (read back from the script's PNG snapshots), its exit code, and the
// single-instance rule. Under Xvfb the SDL2 window is driven with xdotool
// (skipped when Xvfb or xdotool is missing).
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

class Picture {
public:
    bool Load(const std::string& path)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
        image.format = PNG_FORMAT_RGB;
        width_ = int(image.width);
        pixels_.resize(PNG_IMAGE_SIZE(image));
        return png_image_finish_read(&image, nullptr, pixels_.data(), 0, nullptr) != 0;
    }
    Rgb At(int x, int y) const
    {
        size_t i = (size_t(y) * width_ + x) * 3;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }
    // Pixels of colour in the rectangle [x0, x1) x [y0, y1).
    int Count(Rgb colour, int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y) == colour;
        return n;
    }

private:
    int width_ = 0;
    std::vector<unsigned char> pixels_;
};

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBrown{128, 80, 0};

class CorvaneEndToEnd : public testing::Test {
public:  // the Xvfb helper below starts programs through the fixture too
    void SetUp() override
    {
        char pattern[] = "/tmp/corvane-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    // Starts corvane with args, the headless screen, a hive of this test and
    // the script (none when empty). Returns the process id.
    pid_t Start(const std::vector<std::string>& args, const std::string& script,
                std::vector<std::string> extraEnv = {"CORVANE_PRESENTER=headless"})
    {
        // A window directory of the test's own: viewers of other tests or of
        // the user are never taken for a first instance.
        std::vector<std::string> env = {"CORVANE_REGISTRY=" + Path("registry.db"),
                                        "CORVANE_E2E_MARKER=" + Path("marker"), "XDG_RUNTIME_DIR=" + folder_};
        if (!script.empty()) {
            std::ofstream(Path("script" + std::to_string(scripts_))) << script;
            env.push_back("CORVANE_INPUT_SCRIPT=" + Path("script" + std::to_string(scripts_++)));
        }
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("CORVANE_", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0 &&
                entry.rfind("XDG_RUNTIME_DIR=", 0) != 0)
                env.push_back(entry);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<std::string> argv = {CORVANE_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv, cenv;
        for (auto& a : argv) cargv.push_back(a.data());
        for (auto& e : env) cenv.push_back(e.data());
        cargv.push_back(nullptr);
        cenv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, CORVANE_BINARY, nullptr, nullptr, cargv.data(), cenv.data()), 0);
        return pid;
    }
    // The exit code, or -1 when it did not end within the time (it is killed).
    static int Wait(pid_t pid, int seconds = 30)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (std::chrono::steady_clock::now() > until) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    int Run(const std::vector<std::string>& args, const std::string& script) { return Wait(Start(args, script)); }
    Picture Snapshot(const std::string& name)
    {
        Picture picture;
        EXPECT_TRUE(picture.Load(Path(name))) << name;
        return picture;
    }

    std::string folder_;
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
    std::string script = "wait 500\nsnapshot " + Path("box.png") + "\nkey RETURN\nwait 400\nsnapshot " +
                         Path("after.png") + "\nexit\n";
    ASSERT_EQ(Run({"abc"}, script), 0);
    // The message box dims the screen; once dismissed the empty view opens.
    EXPECT_NE(Snapshot("box.png").At(3, 60), kWhite);
    EXPECT_EQ(Snapshot("after.png").At(3, 60), kWhite);
    EXPECT_FALSE(fs::exists(Path("marker"))) << "three characters are never a library";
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

// Saturated pixels: the colour bars of the sample clip, never the view's colours.
int Vivid(const Picture& screen)
{
    int n = 0;
    for (int y = kTop; y < kBottom; ++y)
        for (int x = 0; x < 240; ++x) {
            Rgb c = screen.At(x, y);
            n += std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 150 && !(c == Rgb{255, 0, 0});
        }
    return n;
}

// Screen points of the menus: the "Graph" soft key, its "State" item, the
// submenu's "Run", and the "Exit" item.
const std::string kRunFromMenu = "tap 180 306\nwait 300\ntap 170 242\nwait 300\ntap 100 242\n";
const std::string kExitFromMenu = "tap 180 306\nwait 300\ntap 162 282\n";

TEST_F(CorvaneEndToEnd, RunShowsTheClipInTheVideoWindowAndExitEndsEverything)
{
    const char* clip = getenv("CORVANE_E2E_CLIP");
    if (!clip || !fs::exists(clip)) GTEST_SKIP() << "no sample clip (CORVANE_E2E_CLIP)";
    // The video window has the same menu bar layout; its Graph menu holds only State.
    std::string script = "wait 1000\nsnapshot " + Path("view.png") + "\n" + kRunFromMenu + "wait 3000\nsnapshot " +
                         Path("video.png") + "\ntap 60 306\nwait 400\nsnapshot " + Path("back.png") + "\n" +
                         kExitFromMenu;
    int code = Run({clip}, script);
    EXPECT_EQ(code, 0) << "Exit from the menu ends the program with the video window open";
    EXPECT_EQ(Vivid(Snapshot("view.png")), 0);
    EXPECT_GT(Vivid(Snapshot("video.png")), 20000) << "the renderer fills the video window's client area";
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
    pid_t first = Start({}, "wait 6000\nexit\n");
    // The first one's main window is listed in the window directory once it exists.
    fs::path listing = fs::path(folder_) / "corvane" / "windows-headless" / (std::to_string(first) + ".windows");
    for (int i = 0; i < 500 && !fs::exists(listing); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(listing));
    EXPECT_EQ(Run({}, ""), 0) << "the second instance ends at once";
    EXPECT_EQ(Wait(first), 0);
}

// ---- Under Xvfb, as a person would ---------------------------------------------

bool OnPath(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    return text;
}

// A window dump of xwd (32 bits a pixel, as Xvfb's 24-bit screens give).
class WindowDump {
public:
    bool Load(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        data_.assign(std::istreambuf_iterator<char>(in), {});
        if (data_.size() < 100) return false;
        uint32_t headerSize = Field(0), bitsPerPixel = Field(11), colours = Field(19);
        msbFirst_ = Field(7) != 0;
        bytesPerLine_ = Field(12);
        width_ = Field(4);
        height_ = Field(5);
        pixels_ = headerSize + colours * 12;
        return bitsPerPixel == 32 && data_.size() >= pixels_ + size_t(bytesPerLine_) * height_;
    }
    Rgb At(uint32_t x, uint32_t y) const
    {
        const unsigned char* p = data_.data() + pixels_ + size_t(y) * bytesPerLine_ + x * 4;
        uint32_t v = msbFirst_ ? (p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]) : (p[3] << 24 | p[2] << 16 | p[1] << 8 | p[0]);
        return {int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)};
    }
    uint32_t Width() const { return width_; }

private:
    uint32_t Field(int i) const
    {
        const unsigned char* p = data_.data() + i * 4;
        return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }
    std::vector<unsigned char> data_;
    bool msbFirst_ = false;
    uint32_t bytesPerLine_ = 0, width_ = 0, height_ = 0;
    size_t pixels_ = 0;
};

// Xvfb on a display of its own, with the viewer's SDL2 window in it.
class XvfbRun {
public:
    bool Start(CorvaneEndToEnd& test, const std::vector<std::string>& args)
    {
        number_ = 100 + getpid() % 400;
        std::string xvfbPath = Output("command -v Xvfb");
        xvfbPath.erase(xvfbPath.find_last_not_of("\n") + 1);
        std::string display = ":" + std::to_string(number_);
        std::vector<std::string> xargs = {xvfbPath, display, "-screen", "0", "640x480x24", "-nolisten", "tcp"};
        std::vector<char*> cargs;
        for (auto& a : xargs) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        if (posix_spawn(&xvfb_, xvfbPath.c_str(), nullptr, nullptr, cargs.data(), environ) != 0) return false;
        for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(number_)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // SDL2's start-up leaves a block in libdbus that leak checkers report; not ours.
        std::ofstream(test.Path("lsan.supp")) << "leak:libdbus-1.so\n";
        corvane_ = test.Start(args, "", {"DISPLAY=" + display, "CORVANE_PRESENTER=sdl", "CORVANE_SCALE=1",
                                         "CORVANE_AUDIO=none", "LSAN_OPTIONS=suppressions=" + test.Path("lsan.supp")});
        x_ = "DISPLAY=" + display + " ";
        window_ = Output(x_ + "timeout 10 xdotool search --sync --name '^Corvane$' | head -1");
        window_.erase(window_.find_last_not_of("\n") + 1);
        dumpPath_ = test.Path("window.xwd");
        return !window_.empty();
    }
    ~XvfbRun()
    {
        if (xvfb_) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
    }
    bool Dump(WindowDump& dump)
    {
        return std::system((x_ + "xwd -silent -id " + window_ + " -out " + dumpPath_).c_str()) == 0 &&
               dump.Load(dumpPath_);
    }
    // Waits until the window shows a frame for which ready() holds.
    template <class Ready> bool WaitFor(WindowDump& dump, Ready ready)
    {
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (Dump(dump) && dump.Width() == 240 && ready(dump)) return true;
        }
        return false;
    }
    void Click(int x, int y, int pauseMs = 400)
    {
        std::system((x_ + "xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " +
                     std::to_string(y) + " click 1")
                        .c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    pid_t corvane() const { return corvane_; }

private:
    int number_ = 0;
    pid_t xvfb_ = 0;
    pid_t corvane_ = 0;
    std::string x_, window_, dumpPath_;
};

bool HaveXvfbTools() { return OnPath("Xvfb") && OnPath("xdotool") && OnPath("xwd"); }

TEST_F(CorvaneEndToEnd, UnderXvfbTheGraphMenuExitEndsTheProgram)
{
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
    XvfbRun x;
    ASSERT_TRUE(x.Start(*this, {})) << "no SDL2 window";
    WindowDump dump;
    ASSERT_TRUE(x.WaitFor(dump, [](const WindowDump& d) { return d.At(120, 150) == kWhite; })) << "the empty view";
    EXPECT_NE(dump.At(120, 310), kWhite) << "the menu bar";

    // The "Graph" soft key opens the menu; its last item is "Exit".
    x.Click(180, 306, 500);
    x.Click(162, 282, 0);
    EXPECT_EQ(Wait(x.corvane(), 10), 0);
}

// As a person would: open the clip, see its graph, run it from the menu bar,
// watch the video play, go back to the graph and exit.
TEST_F(CorvaneEndToEnd, UnderXvfbTheClipIsDrawnRunFromTheMenuAndPlays)
{
    const char* clip = getenv("CORVANE_E2E_CLIP");
    if (!clip || !fs::exists(clip)) GTEST_SKIP() << "no sample clip (CORVANE_E2E_CLIP)";
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
    XvfbRun x;
    ASSERT_TRUE(x.Start(*this, {clip})) << "no SDL2 window";

    // Two chains from one splitter: splitter, decoder, renderer on the first
    // row; the audio decoder and renderer on the second, under the first's
    // second and third columns.
    struct Point {
        int x, y;
    };
    const Point boxes[] = {{40, 70}, {120, 70}, {200, 70}, {120, 200}, {200, 200}};
    WindowDump dump;
    ASSERT_TRUE(x.WaitFor(dump, [](const WindowDump& d) { return d.At(40, 70) == kBrown; })) << "the graph view";
    for (Point p : boxes) EXPECT_EQ(dump.At(p.x, p.y), kBrown) << "a box at " << p.x << "," << p.y;
    EXPECT_EQ(dump.At(40, 200), kWhite) << "the placeholder cell stays empty";

    // Graph > State > Run.
    x.Click(180, 306);
    x.Click(170, 242);
    x.Click(100, 242, 1500);
    WindowDump first, second;
    ASSERT_TRUE(x.Dump(first));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(x.Dump(second));
    int changed = 0, vivid = 0;
    for (uint32_t py = 30; py < 290; py += 2)
        for (uint32_t px = 0; px < 240; px += 2) {
            Rgb a = first.At(px, py), b = second.At(px, py);
            changed += !(a == b);
            vivid += a.r != a.g || a.g != a.b;
        }
    EXPECT_GT(vivid, 5000) << "the video fills the Video Window";
    EXPECT_GT(changed, 50) << "the frames change while the clip plays";

    // "Show Graph" brings the view back; then Graph > Exit.
    x.Click(60, 306, 600);
    ASSERT_TRUE(x.Dump(dump));
    EXPECT_EQ(dump.At(40, 70), kBrown) << "Show Graph brings the view back";
    x.Click(180, 306, 500);
    x.Click(162, 282, 0);
    EXPECT_EQ(Wait(x.corvane(), 10), 0);
}

} // namespace
