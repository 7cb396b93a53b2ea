// corvane-cli run: the sample clip played through to its end with its video
// counted by the null renderer; each way a run ends with its exit code (an
// injected fault for the refused start and the error event); Ctrl-C on a live
// camera stops the graph cleanly and exits 130; --stats and --for on it.
#include "cli_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

using cli_test::CliResult;
using cli_test::RunCli;

class RunCommand : public testing::Test {
protected:
    void SetUp() override
    {
        const char* media = std::getenv("CORVANE_MEDIA");
        if (!media || !std::filesystem::exists(std::string(media) + "/clip.mp4")) GTEST_SKIP() << "no sample clip";
        clip_ = std::string(media) + "/clip.mp4";
        char pattern[] = "/tmp/cli-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    CliResult Run(std::vector<std::string> args, std::vector<std::string> env = {},
                  const std::function<void(int, const std::string&)>& watch = {})
    {
        args.insert(args.begin(), "run");
        env.insert(env.end(), {"CORVANE_REGISTRY=" + folder_ + "/hive.db", "CORVANE_AUDIO=none"});
        return RunCli(args, env, {}, watch);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    std::string clip_;
    std::string folder_;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(RunCommand, TheClipRunsToItsEndWithEveryVideoFrameCounted)
{
    CliResult r = Run({clip_, "--no-video"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "] EC_COMPLETE S_OK (0x00000000)\n")) << r.out;
    // The clip's 50 frames, decoded, reach the renderer that took the video renderer's place.
    EXPECT_TRUE(Has(r.out, "renderer 'Null Renderer': samples received 50, bytes 2534400\n")) << r.out;
    const std::string connection = "'Video Decoder'.'Output' -> 'Null Renderer'.'In'";
    ASSERT_TRUE(Has(r.out, connection)) << r.out;
    // Where the platform counts the connection, it counts what the renderer got.
    std::istringstream row(r.out.substr(r.out.rfind(connection) + connection.size()));
    long long samples = 0, bytes = 0;
    if (row >> samples >> bytes) {
        EXPECT_EQ(samples, 50);
        EXPECT_EQ(bytes, 2534400);
    }
    EXPECT_FALSE(Has(r.out, "'Video Renderer'")) << "replaced, not kept beside\n" << r.out;
}

// The 20 s clip without sound: paced, a second of it is about 25 of its 500
// frames, however slow the machine; --fast takes all 500 at once.
TEST_F(RunCommand, NullRenderersKeepTheClocksPaceUnlessFast)
{
    const std::string clip = std::filesystem::path(clip_).parent_path() / "bench640.mp4";
    if (!std::filesystem::exists(clip)) GTEST_SKIP() << "no 20 s clip";
    CliResult paced = Run({clip, "--no-video", "--for", "1"});
    EXPECT_EQ(paced.exitCode, 0) << paced.out << paced.err;
    std::istringstream row(paced.out.substr(paced.out.rfind("samples received ") + 17));
    long long samples = 0;
    ASSERT_TRUE(row >> samples) << paced.out;
    EXPECT_LT(samples, 250) << paced.out;
    CliResult fast = Run({clip, "--no-video", "--fast"});
    EXPECT_EQ(fast.exitCode, 0) << fast.out << fast.err;
    EXPECT_TRUE(Has(fast.out, "renderer 'Null Renderer': samples received 500,")) << fast.out;
}

TEST_F(RunCommand, EachEndHasItsExitCode)
{
    const std::string sink = "Video Decoder:Output=" + Path("v.ser");
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exitCode;
        const char* said;  // in standard output or error
    } cases[] = {
        {"completed", {clip_, "--no-video", "--record", sink}, {}, 0, "EC_COMPLETE S_OK"},
        // What followed the recorded pin is cut off: its renderer gets no null renderer.
        {"recorded before the decoder", {clip_, "--no-video", "--record", "0:Video=" + Path("c.ser")}, {}, 0,
         "EC_COMPLETE S_OK"},
        {"recorded where the monitor is", {clip_, "--no-video", "--monitor", "Video Decoder:Output=" + Path("m.log"),
                                            "--record", sink}, {}, 0, "EC_COMPLETE S_OK"},
        {"the start refused (the stream file's header not written)", {clip_, "--no-video", "--record", sink},
         {"CORVANE_FAULT=writefile:1"}, 1, "Run refused: HRESULT_FROM_WIN32(ERROR_DISK_FULL)"},
        {"an error event (a buffer refused mid-stream)", {clip_, "--no-video"}, {"CORVANE_FAULT=getbuffer:5"}, 1,
         "EC_ERRORABORT E_OUTOFMEMORY (0x8007000E)"},
        {"a missing clip", {Path("gone.mp4")}, {}, 2, "cannot be rendered: HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)"},
        {"no such filter", {clip_, "--monitor", "Nothing:Output=" + Path("m.log")}, {}, 2, "no filter 'Nothing'"},
        {"a pin index past the pins", {clip_, "--monitor", "1:7=" + Path("m.log")}, {}, 2, "no pin '7'"},
        {"an input pin", {clip_, "--monitor", "Video Decoder:Input=" + Path("m.log")}, {}, 2, "is an input"},
        {"no file named", {clip_, "--record", "Video Decoder:Output"}, {}, 2, "expected WHERE=FILE"},
        {"a log that cannot be written", {clip_, "--monitor", "0:Video=" + Path("no/such/m.log")}, {}, 2,
         "cannot write"},
        {"a stream file that cannot be written", {clip_, "--record", "Video Decoder:Output=" + Path("no/v.ser")}, {}, 2,
         "cannot use"},
    };
    for (const auto& c : cases) {
        CliResult r = Run(c.args, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.out << r.err;
        EXPECT_TRUE(Has(r.out + r.err, c.said)) << c.what << "\n" << r.out << r.err;
        if (c.exitCode == 2) {
            EXPECT_FALSE(Has(r.out, "running")) << c.what << ": never started";
        }
    }
}

TEST_F(RunCommand, CtrlCStopsALiveCameraCleanly)
{
    bool signalled = false;
    CliResult r = Run({"CAM1:", "--no-video"}, {"CORVANE_CAMERAS=1"}, [&](int pid, const std::string& out) {
        if (!signalled && Has(out, "running\n")) signalled = kill(pid, SIGINT) == 0;
    });
    ASSERT_TRUE(signalled) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "stopped after")) << "the graph was stopped before the exit\n" << r.out;
    EXPECT_TRUE(Has(r.out, "'Video Capture CAM1:'.'Capture' -> 'Null Renderer'.'In'")) << "the table at the end\n" << r.out;
}

TEST_F(RunCommand, ALiveCameraRunsForItsTimeWithTablesOnTheWay)
{
    CliResult r = Run({"CAM1:", "--no-video", "--for", "1", "--stats", "0.3", "--save-graph", Path("cam.cvg")},
                      {"CORVANE_CAMERAS=1"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "] counters\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "capture 'Video Capture CAM1:'.'Capture': frames delivered ")) << r.out;
    EXPECT_TRUE(std::filesystem::exists(Path("cam.cvg")));
    // Saved as built: the renderer that --no-video put in only for the run is not in it.
    CliResult check = RunCli({"graph", "check", Path("cam.cvg")},
                             {"CORVANE_REGISTRY=" + Path("hive.db"), "CORVANE_CAMERAS=1"});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

} // namespace
