// The demo program in an SDL2 window under Xvfb, used as a person would:
// xdotool taps, holds, double taps and keys; screenshots (xwd) checked at
// known pixels; what the program did read from its output. Skipped when
// Xvfb, xdotool or xwd is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wait_until.h>

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool OnPath(const char* tool)
{
    std::string cmd = std::string("command -v ") + tool + " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& out)
{
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> vars(env);
    for (char** e = environ; *e; ++e) vars.push_back(*e);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An X server, the demo in it, and the tools to drive and look at it.
class Xvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("xwd")) GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
        dir_ = fs::temp_directory_path() / ("corvane-xvfb-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // -displayfd: the server takes a display nobody holds (other tests
        // run X servers at the same time) and writes its number once it
        // accepts clients.
        server_ = Spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, {},
                        dir_ / "xvfb.out");
        ASSERT_TRUE(Until([&] { return Slurp(dir_ / "xvfb.out").find('\n') != std::string::npos; }))
            << "Xvfb did not start";
        std::string number = Slurp(dir_ / "xvfb.out");
        display_ = ":" + number.substr(0, number.find('\n'));
        demo_ = Spawn({WINDOWS_DEMO},
                      {"DISPLAY=" + display_, "CORVANE_PRESENTER=sdl", "CORVANE_SCALE=1",
                       "XDG_RUNTIME_DIR=" + dir_.string(), "SDL_AUDIODRIVER=dummy"},
                      dir_ / "demo.out");
        ASSERT_TRUE(WaitFor("ready"));
        std::string geometry = Tool("xdotool search --sync --onlyvisible --name Corvane getwindowgeometry --shell");
        ASSERT_EQ(std::sscanf(geometry.substr(geometry.find("X=")).c_str(), "X=%d\nY=%d", &x_, &y_), 2) << geometry;
    }
    void TearDown() override
    {
        if (demo_ > 0) kill(demo_, SIGTERM), waitpid(demo_, nullptr, 0);
        if (server_ > 0) kill(server_, SIGTERM), waitpid(server_, nullptr, 0);
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::string Tool(const std::string& command)
    {
        std::string cmd = "DISPLAY=" + display_ + " " + command + " > " + (dir_ / "tool.out").string() + " 2>&1";
        std::system(cmd.c_str());
        return Slurp(dir_ / "tool.out");
    }
    // Device pixel (x, y) on the X screen.
    std::string At(int x, int y) { return std::to_string(x_ + x) + " " + std::to_string(y_ + y); }
    void Click(int x, int y, int times = 1)
    {
        Tool("xdotool mousemove " + At(x, y) + " click --repeat " + std::to_string(times) + " --delay 80 1");
    }
    // Looks until done() holds (true) or the limit passes (false): generous,
    // since a loaded machine is slow; a passing run never waits so long.
    template <class Done> static bool Until(Done done) { return test_support::WaitUntil(done); }
    bool WaitFor(const std::string& line)
    {
        return Until([&] { return Slurp(dir_ / "demo.out").find(line + "\n") != std::string::npos; });
    }
    // The colour of a device pixel in a screenshot of the X screen, 0xRRGGBB.
    uint32_t Pixel(int x, int y)
    {
        fs::path shot = dir_ / "shot.xwd";
        std::string cmd = "xwd -root -silent -display " + display_ + " > " + shot.string();
        if (std::system(cmd.c_str()) != 0) return 0xFFFFFFFF;
        std::string data = Slurp(shot);
        auto word = [&](size_t i) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data() + 4 * i);
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        };
        if (data.size() < 100) return 0xFFFFFFFF;
        uint32_t header = word(0), bpp = word(11), stride = word(12), colors = word(19), order = word(7);
        size_t at = header + colors * 12 + size_t(y_ + y) * stride + size_t(x_ + x) * (bpp / 8);
        if ((bpp != 24 && bpp != 32) || at + 4 > data.size()) return 0xFFFFFFFF;
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
        uint32_t v = order == 0 ? (p[0] | p[1] << 8 | p[2] << 16) : bpp == 32 ? (p[3] | p[2] << 8 | p[1] << 16) : (p[2] | p[1] << 8 | p[0] << 16);
        return v & 0xFFFFFF;
    }
    // The pixel once it has the colour, or what it has at the limit.
    uint32_t PixelSoon(int x, int y, uint32_t expected)
    {
        uint32_t v = 0;
        Until([&] { return (v = Pixel(x, y)) == expected; });
        return v;
    }
    fs::path dir_;
    std::string display_;
    pid_t server_ = -1, demo_ = -1;
    int x_ = 0, y_ = 0;
};

TEST_F(Xvfb, APersonTapsHoldsDoubleTapsAndPressesEnter)
{
    // The main window's brown box, the top bar and the menu bar.
    EXPECT_EQ(PixelSoon(100, 26 + 80, 0x805000u), 0x805000u);
    EXPECT_EQ(PixelSoon(2, 2, 0x08246Bu), 0x08246Bu);
    EXPECT_EQ(PixelSoon(2, 300, 0x08246Bu), 0x08246Bu);
    // A tap on the left soft key opens the full-screen dialog with its Done button.
    Click(60, 307);
    EXPECT_EQ(PixelSoon(200, 3, 0xFFFFFFu), 0xFFFFFFu);
    // A double tap on the first (sorted) entry chooses it.
    Click(40, 26 + 28 + 8, 2);
    EXPECT_TRUE(WaitFor("dialog 1001 audio decoder"));
    // A tap on the main window is a tap; a hold opens the context menu.
    Click(120, 200);
    EXPECT_TRUE(WaitFor("tap"));
    Tool("xdotool mousemove " + At(120, 200) + " mousedown 1 sleep 0.8 mouseup 1");
    EXPECT_TRUE(WaitFor("hold"));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(PixelSoon(120, 210, 0x000000u), 0x000000u);  // the menu's frame at the hold point
    Click(140, 200 + 1 + 10);               // "Message"
    EXPECT_TRUE(WaitFor("message"));
    std::this_thread::sleep_for(200ms);
    Tool("xdotool key Return");
    EXPECT_TRUE(WaitFor("message closed"));
}

}  // namespace
