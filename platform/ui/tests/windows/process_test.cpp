// Two processes: a second program finds the first one's window by class and
// title through the window directory and brings it to the front.
#include "test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace wintest;
namespace fs = std::filesystem;

namespace {

// Runs the demo program with arguments while pumping our queue; its exit code.
int RunDemo(std::vector<std::string> args)
{
    std::vector<char*> argv{const_cast<char*>(WINDOWS_DEMO)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, WINDOWS_DEMO, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TwoProcesses : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A directory of our own, set before the first window is published.
        dir_ = fs::temp_directory_path() / ("corvane-run-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    static inline fs::path dir_;
};

TEST_F(TwoProcesses, SecondInstanceBringsTheFirstToTheFront)
{
    HWND first = CreateWindowExW(0, RecorderClass(u"CorvaneFirst", RGB(255, 255, 255)), u"corvane", WS_VISIBLE,
                                 CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr, nullptr, nullptr);
    HWND other = CreateWindowExW(0, RecorderClass(u"CorvaneOther", RGB(0, 0, 255)), u"other", WS_VISIBLE,
                                 CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr, nullptr, nullptr);
    Pump();
    ASSERT_EQ(GetForegroundWindow(), other);
    EXPECT_EQ(RunDemo({"--front", "CorvaneFirst", "corvane"}), 0);
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == first; }));
    EXPECT_EQ(Pixel(120, 150), RGB(255, 255, 255));
    // A title that differs finds nothing.
    EXPECT_EQ(RunDemo({"--front", "CorvaneFirst", "other title"}), 3);
    DestroyWindow(other);
    DestroyWindow(first);
    // Once the window is gone, the second instance finds nothing.
    EXPECT_EQ(RunDemo({"--front", "CorvaneFirst", "corvane"}), 3);
}

TEST_F(TwoProcesses, EntriesOfProcessesThatAreGoneAreIgnored)
{
    HWND mine = CreateWindowExW(0, RecorderClass(u"CorvaneMine", RGB(255, 255, 255)), u"mine", 0, 0, 30, 10, 10,
                                nullptr, nullptr, nullptr, nullptr);
    // Our own windows are found directly; a stale file of a process that is gone is ignored.
    std::ofstream(dir_ / "corvane" / "windows-headless" / "999999.windows") << "10\tCorvaneGhost\tghost\n";
    EXPECT_EQ(FindWindowW(u"CorvaneMine", u"mine"), mine);
    EXPECT_EQ(FindWindowW(u"CorvaneGhost", u"ghost"), nullptr);
    DestroyWindow(mine);
}

}  // namespace
