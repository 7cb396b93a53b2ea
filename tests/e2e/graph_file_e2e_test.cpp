// Graph files end to end with the real programs: a graph built in corvane
// from the sample clip (a monitor on the video line, Serial to File after the
// decoder) is saved from the Graph File menu; in fresh processes
// corvane-cli graph check finds it the same (exit 0) and each edited copy
// different by one line an edit (exit 1); corvane opened on the file draws
// the graph as it was drawn before saving, with no report; the viewer's
// picture is its view pixel for pixel, the command line's picture of the
// reopened graph the same, and dot lays out the DOT file. corvane-cli run,
// given the answers of the viewer's steps, builds the graph the viewer built
// and writes the log and the stream file that running the viewer's graph writes.
#include "cli_run.h"
#include "e2e_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using json = nlohmann::ordered_json;

constexpr int kTop = 26;  // the client area's first row on the screen

class GraphFileEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        const char* clip = getenv("CORVANE_E2E_CLIP");
        if (!clip || !fs::exists(clip)) GTEST_SKIP() << "no sample clip (CORVANE_E2E_CLIP)";
        clip_ = clip;
    }
    // corvane headless on args, playing g; its exit code.
    int Viewer(const std::vector<std::string>& args, const Gestures& g, const std::string& script)
    {
        std::ofstream(folder_.Path(script)) << g.Script(folder_);
        std::vector<std::string> env = ViewerEnvironment(folder_);
        env.insert(env.end(), {"CORVANE_PRESENTER=headless", "CORVANE_INPUT_SCRIPT=" + folder_.Path(script)});
        return WaitExit(Spawn(CORVANE_BINARY, args, env), 90);
    }
    cli_test::CliResult Cli(const std::vector<std::string>& args)
    {
        return cli_test::RunCli(args, {"CORVANE_REGISTRY=" + folder_.Path("registry.db"), "CORVANE_AUDIO=none",
                                       "CORVANE_PRESENTER=headless"});
    }
    Picture Look(const std::string& name)
    {
        Picture picture;
        EXPECT_TRUE(picture.Load(folder_.Path(name))) << name;
        return picture;
    }
    // Pixels of the picture (at its origin) that differ from the screen's client area.
    static int Differences(const Picture& picture, const Picture& screen)
    {
        int differ = 0;
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) differ += !(picture.At(x, y) == screen.At(x, y + kTop));
        return differ;
    }

    TempFolder folder_{"graph-file-e2e"};
    std::string clip_;
};

TEST_F(GraphFileEndToEnd, SavedInTheViewerReopensTheSameAndEditsAreReportedLineByLine)
{
    const std::string cvg = folder_.Path("built.cvg"), png = folder_.Path("view.png");
    Gestures build;
    build.Wait(1500).Then(MonitorAndSerialToFile(folder_.Path("monitor.log"), folder_.Path("video.tarn")));
    build.Look("built").Then(SaveGraphFromMenu()).Wait(1500).Then(NameFile(cvg)).Wait(1500);
    build.Then(SavePictureFromMenu()).Wait(1500).Then(NameFile(png)).Wait(1500).Then(ExitFromMenu());
    ASSERT_EQ(Viewer({clip_}, build, "build"), 0);
    ASSERT_TRUE(fs::exists(cvg)) << "Save Graph wrote the file";

    const json file = json::parse(std::ifstream(cvg));
    std::vector<std::string> names;
    for (const json& f : file["filters"]) names.push_back(f["name"]);
    // The monitor and the sink are named after their files, as Insert names file sinks.
    const std::string monitor = folder_.Path("monitor.log");
    EXPECT_NE(std::find(names.begin(), names.end(), monitor), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), folder_.Path("video.tarn")), names.end());

    // A fresh process opens it with nothing to report.
    cli_test::CliResult same = Cli({"graph", "check", cvg});
    EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
    EXPECT_EQ(same.out, "the graph is the same\n");

    // A fresh viewer on the file draws what the first one drew, and no report covers it.
    ASSERT_EQ(Viewer({cvg}, Gestures().Wait(1500).Look("reopened").Then(ExitFromMenu()), "reopen"), 0);
    const Picture built = Look("built.png"), reopened = Look("reopened.png");
    int differ = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) differ += !(built.At(x, y) == reopened.At(x, y));
    EXPECT_EQ(differ, 0) << "the reopened graph is drawn as the saved one was";
    EXPECT_EQ(built.At(90, 85), kBrown) << "the monitor's box where the built graph has it";

    // Pictures: the viewer's is its view as drawn; the command line's of the reopened graph is the same.
    const Picture view = Look("view.png");
    EXPECT_EQ(view.Width(), 240);
    EXPECT_EQ(view.Height(), 268);
    EXPECT_EQ(Differences(view, built), 0);
    ASSERT_EQ(Cli({"graph", "picture", cvg, "-o", folder_.Path("cli.png")}).exitCode, 0);
    EXPECT_EQ(Differences(Look("cli.png"), built), 0);
    ASSERT_EQ(Cli({"graph", "dot", cvg, "-o", folder_.Path("graph.dot")}).exitCode, 0);
    if (std::system("command -v dot >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("dot -Tsvg " + folder_.Path("graph.dot") + " -o " + folder_.Path("graph.svg")).c_str()), 0);
    }

    // Edited copies: one line an edit, exit 1.
    auto filter = [](json& f, const std::string& name) -> json& {
        for (json& each : f["filters"])
            if (each["name"] == name) return each;
        ADD_FAILURE() << "no filter " << name;
        return f["filters"][0];
    };
    const struct {
        const char* what;
        std::function<void(json&)> edit;
        size_t lines;
    } edits[] = {
        {"the monitor's class unknown",
         [&](json& f) { filter(f, monitor)["clsid"] = "{0BADC1A5-0000-4000-8000-000000000001}"; }, 1},
        {"the clip missing", [&](json& f) { f["filters"][0]["source_file"] = folder_.Path("gone.mp4"); }, 1},
        {"a pin renamed and the monitor's class unknown",
         [&](json& f) {
             filter(f, "Video Decoder")["pins"][0]["name"] = "Former";
             filter(f, monitor)["clsid"] = "{0BADC1A5-0000-4000-8000-000000000001}";
         },
         2},
    };
    for (const auto& e : edits) {
        json copy = file;
        e.edit(copy);
        std::ofstream(folder_.Path("edited.cvg")) << copy.dump(2);
        cli_test::CliResult r = Cli({"graph", "check", folder_.Path("edited.cvg")});
        EXPECT_EQ(r.exitCode, 1) << e.what << "\n" << r.out << r.err;
        EXPECT_EQ(size_t(std::count(r.out.begin(), r.out.end(), '\n')), e.lines) << e.what << "\n" << r.out;
    }
}

// The line of text that starts with prefix (after leading blanks), or empty.
std::string LineWith(const std::string& text, const std::string& prefix)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0) return line.substr(start);
    }
    return {};
}

TEST_F(GraphFileEndToEnd, RunOnTheCommandLineBuildsAndRecordsWhatTheViewersStepsDo)
{
    const std::string viewerGraph = folder_.Path("viewer.cvg"), cliGraph = folder_.Path("cli.cvg");
    const std::string viewerLog = folder_.Path("viewer.log"), viewerStream = folder_.Path("viewer.tarn");
    const std::string cliLog = folder_.Path("cli.log"), cliStream = folder_.Path("cli.tarn");
    Gestures build;
    build.Wait(1500).Then(MonitorAndSerialToFile(viewerLog, viewerStream));
    build.Then(SaveGraphFromMenu()).Wait(1500).Then(NameFile(viewerGraph)).Wait(1500).Then(ExitFromMenu());
    ASSERT_EQ(Viewer({clip_}, build, "build"), 0);
    ASSERT_TRUE(fs::exists(viewerGraph));

    // The viewer's graph, run (its log begun afresh: the monitor appends);
    // then the same steps from the command line's arguments.
    fs::remove(viewerLog);
    cli_test::CliResult viewer = Cli({"run", viewerGraph, "--no-video"});
    ASSERT_EQ(viewer.exitCode, 0) << viewer.out << viewer.err;
    cli_test::CliResult cli = Cli({"run", clip_, "--no-video", "--monitor", "0:Video=" + cliLog, "--record",
                                   "Video Decoder:Output=" + cliStream, "--save-graph", cliGraph});
    ASSERT_EQ(cli.exitCode, 0) << cli.out << cli.err;

    // The same filters in the same order, connected pin for pin with the same media types.
    const json a = json::parse(std::ifstream(viewerGraph)), b = json::parse(std::ifstream(cliGraph));
    ASSERT_EQ(a["filters"].size(), b["filters"].size());
    for (size_t i = 0; i < a["filters"].size(); ++i) EXPECT_EQ(a["filters"][i]["clsid"], b["filters"][i]["clsid"]) << i;
    EXPECT_EQ(a["connections"], b["connections"]);

    // The log's samples and the stream file's records are the same.
    const std::string viewerSummary = Cli({"log", "summary", viewerLog}).out, cliSummary = Cli({"log", "summary", cliLog}).out;
    const std::string samples = LineWith(cliSummary, "samples: ");
    EXPECT_EQ(samples, "samples: 50, 19365 bytes") << cliSummary;
    EXPECT_EQ(LineWith(viewerSummary, "samples: "), samples) << viewerSummary;
    const std::string viewerDump = Cli({"stream", "dump", "--summary", viewerStream}).out;
    const std::string cliDump = Cli({"stream", "dump", "--summary", cliStream}).out;
    for (const char* line : {"media type ", "samples ", "records ", "duration "}) {
        EXPECT_NE(LineWith(cliDump, line), "") << line << "\n" << cliDump;
        EXPECT_EQ(LineWith(viewerDump, line), LineWith(cliDump, line)) << line;
    }

    // Where the platform counts the connections, the monitored one shows the log's samples.
    const std::string row = LineWith(cli.out, "'" + clip_ + "'.'Video' -> '" + cliLog + "'.'In'");
    ASSERT_NE(row, "") << cli.out;
    long long counted = 0;
    if (std::istringstream(row.substr(row.find(".'In'") + 5)) >> counted) {
        EXPECT_EQ("samples: " + std::to_string(counted) + ", 19365 bytes", samples) << row;
    }
}

} // namespace
