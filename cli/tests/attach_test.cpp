// corvane-cli graphs, graph show --attach and control on the graph of a child
// `corvane-cli run` (a synthetic camera into a null renderer): listed with its
// pid, printed with its connections' types, its counters growing in the
// --stats tables, its state changed from outside, its end seen by a follower;
// and the errors' exit codes.
#include "cli_run.h"

#include <wait_until.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using cli_test::CliChild;
using cli_test::CliResult;
using cli_test::RunCli;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Must match, character for character, how a --stats row names the connection, because
// SamplesInTables finds the row by this text and reads the number right behind it.
const std::string kConnection = "'Video Capture CAM1:'.'Capture' -> 'Null Renderer'.'In'";

// The samples column of kConnection's row in each --stats table printed so far.
std::vector<long long> SamplesInTables(const std::string& out)
{
    // Each table is found by the end of its heading, then the connection's row is looked up from
    // there. Three tables with counts 10, 40 and 70 give {10, 40, 70}, oldest first.
    std::vector<long long> samples;
    for (size_t at = out.find("] counters"); at != std::string::npos; at = out.find("] counters", at + 1)) {
        // The leading newline accepts the text only at the start of a line, so a mention of the
        // connection further along a line is not taken for its row.
        const size_t row = out.find("\n" + kConnection, at);
        const size_t end = out.find('\n', row + 1);
        // The output is read while the follower is still writing, so the last table may have
        // arrived in part. Requiring the closing newline keeps a half-written number from being
        // read as a smaller count.
        if (row == std::string::npos || end == std::string::npos) break;  // the row not read yet
        std::istringstream fields(out.substr(row + 1 + kConnection.size(), end - row));
        long long n = -1;
        if (fields >> n) samples.push_back(n);
    }
    return samples;
}

// Gives each test its own running program with one synthetic camera, so a test may pause, stop or
// end the graph without touching the next one.
class Attach : public testing::Test {
protected:
    void SetUp() override
    {
        program_ = std::make_unique<CliChild>(std::vector<std::string>{"run", "CAM1:", "--no-video"},
                                              std::vector<std::string>{"CORVANE_CAMERAS=1"});
        // The tests look the graph up from other processes, so none may begin before the program
        // reports that it runs. If this fails, GoogleTest skips the test body but still calls
        // TearDown.
        ASSERT_TRUE(program_->WaitForOutput("running\n")) << program_->Out() << program_->Err();
        pid_ = std::to_string(program_->Pid());
    }
    void TearDown() override
    {
        // A test that has ended the program itself resets the pointer, and nothing is left to
        // check here.
        if (!program_) return;
        program_->Signal(SIGINT);
        // 130 is 128 plus SIGINT's number 2, returned as an ordinary exit code. A program killed
        // outright by the signal would give -1 from Wait, so this also checks that it shut down by
        // itself.
        EXPECT_EQ(program_->Wait(), 130) << program_->Out() << program_->Err();
    }

    std::unique_ptr<CliChild> program_;
    std::string pid_;
};

TEST_F(Attach, TheRunningGraphIsListedAndPrintedWithItsTypes)
{
    CliResult list = RunCli({"graphs"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_TRUE(Has(list.out, "address")) << "a heading\n" << list.out;
    std::istringstream lines(list.out);
    std::string line, address, program, pid, filters, state;
    bool listed = false;
    while (std::getline(lines, line)) {
        std::istringstream row(line);
        // Other graphs may be listed on the same machine, so the row is picked by pid and not by
        // position. The heading falls out in the same way, since its pid column never equals the
        // number.
        if (row >> address >> program >> pid >> filters >> state && pid == pid_) {
            listed = true;
            EXPECT_EQ(address, pid_ + ":1");
            EXPECT_EQ(program, "corvane-cli");
            EXPECT_EQ(filters, "2");
            EXPECT_EQ(state, "running");
        }
    }
    EXPECT_TRUE(listed) << list.out;

    CliResult json = RunCli({"graphs", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json graphs = nlohmann::json::parse(json.out);
    ASSERT_TRUE(graphs.is_array()) << json.out;
    // value returns the given default when a key is absent, so an entry without one of these keys
    // counts as no match and does not throw.
    EXPECT_TRUE(std::any_of(graphs.begin(), graphs.end(), [&](const nlohmann::json& g) {
        return g.value("pid", 0) == program_->Pid() && g.value("address", "") == pid_ + ":1" && g.value("filters", 0) == 2;
    })) << json.out;

    CliResult show = RunCli({"graph", "show", "--attach", pid_});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    // The program, process and state have to be on the first line, so they are searched there and
    // not in the whole text.
    const std::string first = show.out.substr(0, show.out.find('\n'));
    EXPECT_TRUE(Has(first, "corvane-cli") && Has(first, "process " + pid_) && Has(first, "running")) << show.out;
    EXPECT_TRUE(Has(show.out, "Video Capture CAM1:")) << show.out;
    EXPECT_TRUE(Has(show.out, "Null Renderer")) << show.out;
    // The connection with the type that the camera and the renderer agreed, as mediatype describes it.
    EXPECT_TRUE(Has(show.out, "Video/")) << show.out;
}

TEST_F(Attach, TheCountersGrowFromTableToTableUntilCtrlC)
{
    CliChild follower({"graph", "show", "--attach", pid_ + ":1", "--stats", "1"});
    // Two tables are needed to see growth. Comparing the last with the first, not with its
    // neighbour, lets two tables in a row show the same count without failing the test.
    ASSERT_TRUE(test_support::WaitUntil([&] {
        const std::vector<long long> samples = SamplesInTables(follower.Out());
        return samples.size() >= 2 && samples.back() > samples.front();
    })) << follower.Out() << follower.Err();
    EXPECT_TRUE(Has(follower.Out(), "Null Renderer")) << "the graph before the tables\n" << follower.Out();
    // Ctrl-C ends only the follower. The program it watches keeps running and is ended by
    // TearDown.
    follower.Signal(SIGINT);
    EXPECT_EQ(follower.Wait(), 130) << follower.Out() << follower.Err();
}

TEST_F(Attach, ItsStateChangesFromOutside)
{
    // The order matters: each command has to change the state the previous one left, and the last
    // leaves the graph stopped for the check below. The first pair is spelled out to give the list
    // its element type.
    for (const auto& [word, state] : {std::pair{"pause", "paused\n"}, {"run", "running\n"}, {"stop", "stopped\n"}}) {
        CliResult r = RunCli({"control", pid_, word});
        EXPECT_EQ(r.exitCode, 0) << word << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, state) << word;
    }
    // A stopped graph is still published, so it stays in the list with its new state.
    CliResult list = RunCli({"graphs"});
    EXPECT_TRUE(Has(list.out, "stopped")) << list.out;
}

TEST_F(Attach, AFollowerSeesTheProgramEndAndTheListLosesIt)
{
    CliChild follower({"graph", "show", "--attach", pid_, "--stats", "0.2"});
    // The follower must have attached and printed a table before the program is ended, or it might
    // find no graph to follow at all.
    ASSERT_TRUE(follower.WaitForOutput("] counters")) << follower.Out() << follower.Err();
    program_->Signal(SIGINT);
    EXPECT_EQ(program_->Wait(), 130);
    // Makes TearDown return early, as the end of the program has just been checked here.
    program_.reset();
    // The end of the watched program is a normal end for a follower, hence 0, while its own Ctrl-C
    // gives 130.
    EXPECT_EQ(follower.Wait(), 0) << follower.Out() << follower.Err();
    EXPECT_TRUE(Has(follower.Out(), "the program has ended\n")) << follower.Out();
    EXPECT_FALSE(Has(RunCli({"graphs"}).out, pid_ + ":1"));
}

// The graph another program runs becomes files: a graph file that lists its
// filters and connection, a DOT file with the connection's type, a picture.
TEST_F(Attach, ItIsSavedWrittenAsDotAndDrawn)
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/cli-attach-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string cvg = folder + "/g.cvg", dot = folder + "/g.dot", png = folder + "/g.png";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"graph", "save", "--attach", pid_, "-o", cvg},
                                                 {"graph", "dot", "--attach", pid_, "-o", dot},
                                                 {"graph", "picture", "--attach", pid_, "-o", png}}) {
        CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << args[1] << "\n" << r.out << r.err;
    }
    // The last argument turns exceptions off. A missing or broken file then yields a discarded
    // value, which is no object and fails the next check with the file's name.
    const nlohmann::json saved = nlohmann::json::parse(std::ifstream(cvg), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << "not JSON: " << cvg;
    // Must stop the test on a wrong size, because the lines below index the first filter.
    ASSERT_EQ(saved["filters"].size(), 2u);
    EXPECT_EQ(saved["filters"][0]["name"], "Video Capture CAM1:");
    EXPECT_EQ(saved["filters"][0].value("capture_device", ""), "CAM1:") << "the camera it is bound to";
    ASSERT_EQ(saved["connections"].size(), 1u);
    EXPECT_TRUE(Has(saved["connections"][0]["media_type"]["text"].get<std::string>(), "Video/RGB565"));
    std::stringstream dotText;
    dotText << std::ifstream(dot).rdbuf();
    EXPECT_TRUE(Has(dotText.str(), "Video/RGB565")) << dotText.str();
    EXPECT_GT(std::filesystem::file_size(png), 0u);
    std::filesystem::remove_all(folder);
}

TEST(AttachErrors, EachHasItsExitCode)
{
    char pattern[] = "/tmp/cli-attach-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string empty = pattern;
    // This test's own process publishes no graph.
    const std::string self = std::to_string(getpid());
    // The expected codes fall into three groups: 0 when there is simply nothing to list, 1 when
    // the request is well formed but no graph answers to it, 2 when the command line itself is
    // wrong.
    const struct {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        const char* said;  // on standard output or error
    } cases[] = {
        {"nothing published", {"graphs"}, 0, "no published graphs\n"},
        {"no graph at the address", {"control", self + ":1", "pause"}, 1, "corvane-cli: "},
        {"no graph to show", {"graph", "show", "--attach", self}, 1, "corvane-cli: "},
        {"a bad state word", {"control", self, "jump"}, 2, "jump"},
        {"a bad address", {"control", "12x", "run"}, 2, "not a graph address"},
        {"address zero", {"graph", "show", "--attach", "0:1"}, 2, "not a graph address"},
        {"--stats without --attach", {"graph", "show", "clip.mp4", "--stats", "1"}, 2, "--attach"},
        {"neither input nor --attach", {"graph", "show"}, 2, "--attach"},
        {"nothing to save", {"graph", "save", "-o", empty + "/g.cvg"}, 2, "--attach"},
        {"no graph to draw", {"graph", "picture", "--attach", self, "-o", empty + "/g.png"}, 1, "corvane-cli: "},
    };
    for (const auto& c : cases) {
        // Pointing XDG_RUNTIME_DIR at an empty folder hides graphs that other programs on the
        // machine have published, so that the first case can expect none.
        CliResult r = RunCli(c.args, {"XDG_RUNTIME_DIR=" + empty});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.out << r.err;
        EXPECT_TRUE(Has(r.out + r.err, c.said)) << c.what << "\n" << r.out << r.err;
        // The text is searched in both streams joined, so this is what pins a successful answer to
        // standard output.
        if (c.exitCode == 0) {
            EXPECT_EQ(r.err, "") << c.what;
        }
    }
    std::filesystem::remove_all(empty);
}

} // namespace
