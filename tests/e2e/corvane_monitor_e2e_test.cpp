// The real corvane binary, headless, driven by an input script as a person
// would: render the sample clip, insert "Tarn Monitor" on the line between the
// splitter and the video decoder, name its log, run, stop and exit; then read
// the log the monitor wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

class CorvaneMonitorEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/corvane-monitor-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    // Runs corvane with args and the script, headless, without sound, with a
    // hive and a window directory of this test. The exit code, or -1 when it
    // did not end within the time (it is killed then).
    int Run(const std::vector<std::string>& args, const std::string& script, int seconds)
    {
        std::ofstream(Path("script")) << script;
        std::vector<std::string> env = {"CORVANE_PRESENTER=headless", "CORVANE_AUDIO=none",
                                        "CORVANE_REGISTRY=" + Path("registry.db"),
                                        "CORVANE_INPUT_SCRIPT=" + Path("script"), "XDG_RUNTIME_DIR=" + folder_};
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("CORVANE_", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0 &&
                entry.rfind("WAYLAND_DISPLAY=", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0)
                env.push_back(entry);
        }
        std::vector<std::string> argv = {CORVANE_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv, cenv;
        for (auto& a : argv) cargv.push_back(a.data());
        for (auto& e : env) cenv.push_back(e.data());
        cargv.push_back(nullptr);
        cenv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, CORVANE_BINARY, nullptr, nullptr, cargv.data(), cenv.data()) != 0) return -2;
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

    std::string folder_;
};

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

TEST_F(CorvaneMonitorEndToEnd, MonitorInsertedOnTheVideoLineLogsTypesRunAndSamples)
{
    const char* clip = getenv("CORVANE_E2E_CLIP");
    if (!clip || !fs::exists(clip)) GTEST_SKIP() << "no sample clip (CORVANE_E2E_CLIP)";
    const std::string log = Path("monitor.log");
    // Screen points: the middle of the line from the splitter's first output
    // to the video decoder; "Insert Here" in its context menu; "Tarn Monitor"
    // and Insert in the Select dialog; the save dialog's Name box; Graph >
    // State > Run and Stop; "Show Graph" of the video window; Graph > Exit.
    std::string script = "wait 1500\n"
                         "hold 79 85 800\nwait 500\ntap 120 135\nwait 1500\n"
                         "tap 50 137\nwait 300\ntap 161 204\nwait 1500\n"
                         "tap 140 253\ntext " + log + "\nkey RETURN\nwait 1500\n"
                         "tap 180 306\nwait 300\ntap 170 242\nwait 300\ntap 100 242\nwait 2000\n"
                         "tap 60 306\nwait 600\n"
                         "tap 180 306\nwait 300\ntap 170 242\nwait 300\ntap 100 282\nwait 800\n"
                         "tap 180 306\nwait 300\ntap 162 282\n";
    ASSERT_EQ(Run({clip}, script, 60), 0) << "the script ends with Exit";
    ASSERT_TRUE(fs::exists(log)) << "the save dialog's name is the monitor's log";

    std::ifstream in(log, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {}), text;
    ASSERT_TRUE(AsciiFromUtf16le(bytes, text)) << "UTF-16LE text";
    std::vector<std::string> lines;
    std::istringstream split(text);
    for (std::string line; std::getline(split, line);) lines.push_back(line);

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
    EXPECT_LT(set, run) << "the type is agreed while connecting, before Run";
    EXPECT_LT(run, sample) << "samples pass only once running";
    int samples = 0;
    for (const std::string& line : lines) samples += line.find(" Sample") != std::string::npos;
    EXPECT_GT(samples, 10) << "two seconds of 25 fps video pass the monitor";
}

} // namespace
