// `corvane-cli log` as a user runs it: on logs the monitor wrote (through
// graph_runner's Bench Source -> Tarn Monitor -> Bench Null Sink), on small
// hand-written logs for the odd cases, and --follow on a file that is created
// and grows while the command runs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "log/tests/log_test_support.h"

namespace {

using cli_test::RunCli;

using log_test::Utf16;

// Logs come from two places: MonitorLog has graph_runner produce real ones, and Write stores
// hand-made UTF-16 text. Both put them in dir_, where the tests run the command on them.
class LogCommandTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.Path(name); }
    std::string Write(const std::string& name, const std::string& bytes, bool append = false) const
    {
        return dir_.Write(name, bytes, append);
    }
    // A log the monitor writes for `samples` samples of `size` bytes, appended
    // to name; "" in a build without graph_runner.
    std::string MonitorLog(const std::string& name, int samples, int size) const
    {
        const std::string log = Path(name);
#ifdef GRAPH_RUNNER
        // GRAPH_RUNNER has to be a string literal, as it is joined to the literals on either side
        // of it at compile time. The runs of one test share the hive in its folder.
        const std::string command = std::string("CORVANE_REGISTRY=") + Path("hive.db") + " " GRAPH_RUNNER " pass --samples " +
                                    std::to_string(samples) + " --size " + std::to_string(size) + " --log " + log +
                                    " > /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return log;
#else
        return {};
#endif
    }

    log_test::TempDir dir_;
};

// getline drops the newline and also returns a last line that has none, so "a\nb" and "a\nb\n"
// both give two lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The search goes on one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST_F(LogCommandTest, TheMonitorsOwnLogReadSummedUpAndComparedWithAnotherRun)
{
    const std::string first = MonitorLog("first.log", 40, 4096);
    // An empty name means the benchmarks were not built; later calls in this test need no such
    // check.
    if (first.empty()) GTEST_SKIP() << "built without the benchmarks (graph_runner)";
    const std::string second = MonitorLog("second.log", 40, 4096);
    // One sample fewer, so that the diff against first has exactly one difference to report.
    const std::string shorter = MonitorLog("shorter.log", 39, 4096);

    auto r = RunCli({"log", first});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Count(r.out, " Sample 4096 bytes"), 40u);
    EXPECT_TRUE(r.err.empty()) << r.err;

    r = RunCli({"log", "summary", first});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1 monitor instance\n"), std::string::npos) << r.out;
    // 40 samples of 4096 bytes make 163840.
    EXPECT_NE(r.out.find("samples: 40, 163840 bytes (40 untimed)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("runs: 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("discontinuities: 1\n"), std::string::npos) << r.out;

    // Another run of the same graph: other ids, other times, the same log. The
    // Run line is written on the application's thread while the source's
    // thread may already deliver (it starts when the graph pauses), so where
    // it falls among the samples differs from run to run.
    r = RunCli({"log", "diff", "--ignore", "run", first, second});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    r = RunCli({"log", "diff", "--ignore", "run", first, shorter});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("only in A"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 differences"), std::string::npos) << r.out;

    // A second run appended to the same log is a second instance.
    MonitorLog("first.log", 3, 188);
    r = RunCli({"log", "summary", "--json", first});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    // One JSON object per line: the totals, then one for each instance in the order of the log, so
    // two instances give three lines. The size is asserted before the lines are indexed.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(nlohmann::json::parse(lines[0])["instances"], 2);
    EXPECT_EQ(nlohmann::json::parse(lines[1])["samples"], 40);
    const auto later = nlohmann::json::parse(lines[2]);
    EXPECT_EQ(later["samples"], 3);
    // 3 samples of 188 bytes, 564 in all: the 40 samples of the first run must not be added in.
    EXPECT_EQ(later["bytes"], 3 * 188);
    // The id is taken from the summary, since it differs from run to run. Of the 43 samples now in
    // the file only the 3 of the later instance may come out.
    r = RunCli({"log", "--monitor", later["id"], first});
    EXPECT_EQ(Count(r.out, "Sample"), 3u) << r.out;
}

// Two monitors in one file, filtered by instance (with the state lines that go
// with it), by word, and as JSON Lines.
TEST_F(LogCommandTest, MonitorGrepAndJsonKeepTheRightLines)
{
    // The two lines at 4 carry no id. They follow a line of aa, and the cases below expect them
    // with aa and not with bb.
    const std::string log = Write("two.log", Utf16(u"1: aa Run\r\n"
                                                   u"2: bb Run\r\n"
                                                   u"3: aa Sample 10 bytes time 0 to 100\r\n"
                                                   u"4: GetState 2\r\n"
                                                   u"4: Filter Sink not ready\r\n"
                                                   u"5: bb Sample 20 bytesD untimed\r\n"
                                                   u"6: bb Late: 4 ms\r\n"));
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
    // An id may be given with 0x and in capitals, so 0xBB selects bb. Both filters together keep
    // only lines that pass both, and an id that is not in the log prints nothing but still exits
    // 0.
    const Case cases[] = {
        {{"--monitor", "aa"}, {"1: aa Run", "3: aa Sample 10 bytes time 0 to 100", "4: GetState 2", "4: Filter Sink not ready"}},
        {{"--monitor", "0xBB"}, {"2: bb Run", "5: bb Sample 20 bytesD untimed", "6: bb Late: 4 ms"}},
        {{"--grep", "Sample"}, {"3: aa Sample 10 bytes time 0 to 100", "5: bb Sample 20 bytesD untimed"}},
        {{"--monitor", "bb", "--grep", "Late"}, {"6: bb Late: 4 ms"}},
        {{"--monitor", "cc"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"log", log};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Lines(r.out), c.lines) << c.args[0] << " " << c.args[1];
    }
    const auto r = RunCli({"log", "--json", log});
    const auto lines = Lines(r.out);
    // Without a filter each of the seven lines gives an object, those without an id included, so
    // lines[n] is line n + 1 of the log.
    ASSERT_EQ(lines.size(), 7u);
    const auto sample = nlohmann::json::parse(lines[2]);
    EXPECT_EQ(sample["kind"], "sample");
    EXPECT_EQ(sample["id"], "aa");
    // The number before the colon is the time in milliseconds, here "3: aa Sample 10 bytes time 0
    // to 100".
    EXPECT_EQ(sample["ms"], 3);
    EXPECT_EQ(sample["bytes"], 10);
    EXPECT_EQ(sample["stop"], 100);
    EXPECT_EQ(nlohmann::json::parse(lines[4])["filter"], "Sink");
    EXPECT_EQ(nlohmann::json::parse(lines[6])["late_ms"], 4);
}

// What the reader warns about reaches the user once, with the offset, and the
// lines still come out.
TEST_F(LogCommandTest, IllFormedTextAndOddLengthAreReadWithOneWarning)
{
    struct Case {
        std::string bytes;
        std::string out;
        std::string warning;
    };
    // First case: "1: a" is 4 units of 2 bytes, so the lone surrogate is at offset 8. There are
    // two such units, yet one warning, which names the first; each comes out as U+FFFD, in UTF-8
    // EF BF BD. Second case: 14 units are 28 bytes, and the added one makes 29; the odd byte is
    // not printed.
    const Case cases[] = {
        {Utf16(u"1: a\xd800 Run\r\n2: b\xdc00\r\n"), "1: a\xef\xbf\xbd Run\n2: b\xef\xbf\xbd\n", "ill-formed UTF-16 at byte offset 8 "},
        {Utf16(u"1: a Run\r\n2: b") + "\x20", "1: a Run\n2: b\n", "odd length (29 bytes)"},
    };
    for (const Case& c : cases) {
        const std::string log = Write("odd.log", c.bytes);
        // The summary reads the same file and must give the same single warning.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"log", log}, std::vector<std::string>{"log", "summary", log}}) {
            const auto r = RunCli(args);
            EXPECT_EQ(r.exitCode, 0);
            // Only the plain reading, with its two arguments, prints the lines themselves; the
            // summary has text of its own.
            if (args.size() == 2) {
                EXPECT_EQ(r.out, c.out);
            }
            // One newline on standard error means one warning line and nothing else.
            EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        }
    }
}

TEST_F(LogCommandTest, DiffLeavesOutTimesAndIdsAndShowsTheFirstDifferences)
{
    // same has the events of a with another id and other times; other differs from it only in the
    // Late value, 9 for 2.
    const std::string a = Write("a.log", Utf16(u"1: aa Run\r\n2: aa Sample 4 bytes time 0 to 10\r\n3: aa Late: 2 ms\r\n"
                                               u"4: aa Sample 4 bytes time 10 to 20\r\n"));
    const std::string same = Write("same.log", Utf16(u"70: 5f Run\r\n71: 5f Sample 4 bytes time 0 to 10\r\n"
                                                     u"75: 5f Late: 2 ms\r\n76: 5f Sample 4 bytes time 10 to 20\r\n"));
    const std::string other = Write("other.log", Utf16(u"70: 5f Run\r\n71: 5f Sample 4 bytes time 0 to 10\r\n"
                                                       u"75: 5f Late: 9 ms\r\n76: 5f Sample 4 bytes time 10 to 20\r\n"));
    auto r = RunCli({"log", "diff", a, same});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "same: 4 lines each\n");

    r = RunCli({"log", "diff", a, other});
    EXPECT_EQ(r.exitCode, 1);
    // Ids are shown as the number of the instance, #1, so that aa and 5f compare equal. "late 2"
    // counts both sides: the changed line is one late line of A and one of B.
    EXPECT_EQ(r.out, "@ A line 3, B line 3: changed\n- 3: #1 Late: 2 ms\n+ 3: #1 Late: 9 ms\n"
                     "1 differences: 1 of 4 lines of A, 1 of 4 lines of B; late 2\n");
    // The only difference is in a late line, so leaving out samples alone still exits 1. Kinds may
    // be given by repeating the option or with commas.
    const std::pair<std::vector<std::string>, int> ignoring[] = {
        {{"--ignore", "late"}, 0}, {{"--ignore", "sample"}, 1}, {{"--ignore", "sample", "--ignore", "late"}, 0},
        {{"--ignore", "run,late"}, 0}};
    for (const auto& [ignore, exitCode] : ignoring) {
        std::vector<std::string> args = {"log", "diff"};
        args.insert(args.end(), ignore.begin(), ignore.end());
        args.insert(args.end(), {a, other});
        EXPECT_EQ(RunCli(args).exitCode, exitCode) << ignore.back();
    }
    r = RunCli({"log", "diff", "--json", a, other});
    const auto lines = Lines(r.out);
    // One object for the single difference, then one with the totals.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["b"][0]["text"], "#1 Late: 9 ms");
    EXPECT_EQ(nlohmann::json::parse(lines[1])["by_kind"]["late"], 2);
}

TEST_F(LogCommandTest, UnreadableFilesAndUsageErrors)
{
    const std::string missing = Path("missing.log");
    // A readable log, so that in the diff cases only the missing file is at fault, whether it is A
    // or B.
    const std::string log = Write("one.log", Utf16(u"1: aa Run\r\n"));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* err;   // a part of standard error
    };
    // Unreadable files and usage errors share exit code 2, so the text on standard error is what
    // tells them apart. "log summary" without a file must ask for FILE and not take the word
    // summary for a file name.
    const Case cases[] = {
        {{"log", missing}, 2, "cannot open"},
        {{"log", "summary", missing}, 2, "cannot open"},
        {{"log", "diff", log, missing}, 2, "cannot open"},
        {{"log", "diff", missing, log}, 2, "cannot open"},
        {{"log", dir_.Root()}, 2, "directory"},
        {{"log"}, 2, "FILE"},
        {{"log", "summary"}, 2, "FILE"},
        {{"log", "diff", log}, 2, "B"},
        {{"log", "diff", "--ignore", "colour", log, log}, 2, "colour"},
    };
    for (const Case& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // The first element spells out its type because the loop cannot deduce one from nested braces
    // alone.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"log", "--help"},
                                                 {"log", "summary", "--help"}, {"log", "diff", "--help"}}) {
        const auto r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("Exit codes"), std::string::npos) << r.out;
    }
}

// corvane-cli as a child whose output is read while it runs.
class Running {
public:
    explicit Running(const std::vector<std::string>& args)
    {
        int out[2], err[2];
        // After a failed pipe pid_ stays -1, and the destructor has no child to end.
        if (pipe(out) != 0 || pipe(err) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            // Streams 1 and 2 now hold the write ends; the original descriptors would otherwise
            // stay open in the program across execv.
            for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
            // execv wants writable char pointers, and args is constant. The copies must not be
            // moved or resized once argv points into them.
            std::vector<std::string> store = args;
            std::vector<char*> argv = {const_cast<char*>(CORVANE_CLI_PATH)};
            for (auto& a : store) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(CORVANE_CLI_PATH, argv.data());
            // Reached only when execv failed. _exit and not exit, so that the child does not run
            // the test program's exit handlers or flush its copy of the buffered output.
            _exit(127);
        }
        // The parent must give up its write ends: while it held them, read would not report the
        // end of the stream after the child ended, and WaitFor would sit out its whole minute.
        close(out[1]);
        close(err[1]);
        fds_[0] = out[0];
        fds_[1] = err[0];
    }
    ~Running()
    {
        // The test for a positive id matters: kill with -1 would signal every process the user may
        // signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Blocks until the child has ended and reaps it, so no zombie is left behind.
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : fds_) if (fd >= 0) close(fd);
    }
    // Reads until text appears on the stream (0 out, 1 err); false after a
    // minute without it, or when the program ended.
    bool WaitFor(int stream, const std::string& text)
    {
        // One deadline for the whole call: output that arrives without the text does not extend
        // it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        // Searches all that was read so far, so a text split between two reads is found, and one
        // that came with an earlier read is found without reading again.
        while (seen_[stream].find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fds_[stream], POLLIN, 0};
            // Nothing ready or an interrupted poll goes back to the loop, which works out the time
            // left anew and gives up at the deadline.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds_[stream], buffer, sizeof buffer);
            // 0 is the end of the stream: the program closed it or ended.
            if (n <= 0) return false;
            seen_[stream].append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // Holds only what WaitFor has read from this stream; output after the last awaited text may
    // still be in the pipe.
    const std::string& Seen(int stream) const { return seen_[stream]; }

private:
    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};
    std::string seen_[2];
};

// --follow started before the file exists: it waits, then prints lines as
// they are appended, a partial line only once its end is written, and a
// second run's lines after the first's.
TEST_F(LogCommandTest, FollowReadsAFileCreatedLaterAndEveryLineAppended)
{
    const std::string log = Path("later.log");
    Running follow({"log", "--follow", "--grep", "Sample", log});
    // This message shows that the command has looked and found no file, so the Write below really
    // creates it while the command runs.
    ASSERT_TRUE(follow.WaitFor(1, "waiting")) << follow.Seen(1);

    // The text stops in the middle of the third line, which must be held back until its end
    // arrives.
    Write("later.log", Utf16(u"1: aa Run\r\n2: aa Sample 1 bytes untimed\r\n3: aa Sample 2 by"));
    ASSERT_TRUE(follow.WaitFor(0, "2: aa Sample 1 bytes untimed\n")) << follow.Seen(0);
    // true appends; the bytes continue the line begun above, which must come out whole.
    Write("later.log", Utf16(u"tes untimed\r\n"), true);
    ASSERT_TRUE(follow.WaitFor(0, "3: aa Sample 2 bytes untimed\n")) << follow.Seen(0);
    // Times start again at 1 and the id is new, as when a second run appends to the log.
    Write("later.log", Utf16(u"1: bb Run\r\n2: bb Sample 3 bytes untimed\r\n"), true);
    ASSERT_TRUE(follow.WaitFor(0, "2: bb Sample 3 bytes untimed\n")) << follow.Seen(0);
    // Compared as a whole: no half line, no line twice, and no Run line, which --grep leaves out.
    EXPECT_EQ(follow.Seen(0), "2: aa Sample 1 bytes untimed\n3: aa Sample 2 bytes untimed\n2: bb Sample 3 bytes untimed\n");
}

}  // namespace
