// corvane-cli graph: the sample clip saved, checked, shown, drawn; edited
// copies reported line by line with exit 1; bad files exit 2 and open nothing.
#include "cli_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using cli_test::CliResult;
using cli_test::RunCli;
using json = nlohmann::ordered_json;

// The tests start from clip.mp4 in the folder CORVANE_MEDIA names and are skipped without it. Each
// has a temporary folder for its hive and output. Saved makes a graph file from the clip, Load
// reads it as JSON, and Write stores an edited or broken copy for the next run of the command.
class GraphCommand : public testing::Test {
protected:
    void SetUp() override
    {
        const char* media = std::getenv("CORVANE_MEDIA");
        // The null test must come first, as a std::string cannot be made from a null pointer.
        // Skipping here leaves SetUp before folder_ is set.
        if (!media || !std::filesystem::exists(std::string(media) + "/clip.mp4")) GTEST_SKIP() << "no sample clip";
        clip_ = std::string(media) + "/clip.mp4";
        char pattern[] = "/tmp/cli-graph-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        // TearDown runs after a skip too, and folder_ is then still empty.
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    CliResult Run(std::vector<std::string> args)
    {
        return RunCli(args, {"CORVANE_REGISTRY=" + folder_ + "/hive.db", "CORVANE_AUDIO=none"});
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // The path is returned even when the save failed, because a fatal assertion cannot be used in
    // a function that returns a value; the failure is recorded all the same.
    std::string Saved()
    {
        const std::string path = Path("clip.cvg");
        CliResult r = Run({"graph", "save", clip_, "-o", path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return path;
    }
    // Throws on text that is not JSON, which gtest reports as a failure. The ordered json type
    // keeps the keys in the file's order, so an edited copy differs only in its edits and layout.
    static json Load(const std::string& path) { return json::parse(std::ifstream(path)); }
    // The temporary stream is closed at the end of the statement, so the text is on file before a
    // child opens it.
    void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    std::string clip_;
    std::string folder_;
};

// Counts newline characters: "a\nb" gives 1, as its last line is not ended.
size_t Lines(const std::string& text)
{
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST_F(GraphCommand, TheClipSavedIsTheSameWhenChecked)
{
    const std::string saved = Saved();
    const json file = Load(saved);
    EXPECT_EQ(file["filters"].size(), 5u);
    EXPECT_EQ(file["connections"].size(), 4u);
    EXPECT_EQ(file["filters"][0]["source_file"], clip_) << "the path as it opens anywhere";

    CliResult check = Run({"graph", "check", saved});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out, "the graph is the same\n");

    CliResult show = Run({"graph", "show", saved});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    for (const char* word : {"Video Decoder", "Audio Renderer", "-> 'Video Renderer'.'Input': Video/RGB565 176x144"})
        EXPECT_NE(show.out.find(word), std::string::npos) << word << "\n" << show.out;
    // Equal output also means that show cannot print the name of the .cvg file it was given.
    EXPECT_EQ(Run({"graph", "show", clip_}).out, show.out) << "a media file shows as its saved graph does";
}

TEST_F(GraphCommand, EditedCopiesGiveOneLinePerEditAndExitOne)
{
    json file = Load(Saved());
    // Filters are found by name, so their order in the file does not matter here.
    for (json& filter : file["filters"]) {
        if (filter["name"] == "Audio Renderer") filter["clsid"] = "{0BADC1A5-0000-4000-8000-000000000001}";
        if (filter["name"] == "Video Decoder") filter["pins"][0]["name"] = "Old Input";
    }
    Write(Path("edited.cvg"), file.dump(2));
    CliResult r = Run({"graph", "check", Path("edited.cvg")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Two edits, two lines: the connection lost with the unregistered Audio Renderer is counted
    // inside that filter's line and gets none of its own.
    EXPECT_EQ(Lines(r.out), 2u) << r.out;
    EXPECT_NE(r.out.find("'Audio Renderer': class {0BADC1A5-0000-4000-8000-000000000001} is not registered: "
                         "REGDB_E_CLASSNOTREG (0x80040154) (1 connection left out)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("'Video Decoder'.'Input': renamed: 'Old Input' -> 'Input'"), std::string::npos) << r.out;
}

TEST_F(GraphCommand, BadFilesExitTwoWithTheirErrorAndOpenNothing)
{
    const std::string good = Load(Saved()).dump(2);
    // Changes the first occurrence in a fresh copy of good, so each case has one fault. If from is
    // not found, replace throws at npos, and the test fails instead of running on an undamaged
    // file. The texts searched for rely on the space dump(2) puts after a colon.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        return text.replace(text.find(from), from.size(), to);
    };
    const struct {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"not JSON", "{\n \"format\": ,\n}", "not JSON: line 2, column 12"},
        {"another format", replaced("corvane-graph", "other-graph"), "format: not a graph file"},
        {"a higher version", replaced("\"version\": 1", "\"version\": 9"), "version: 9 is not supported"},
        {"a filter that is not there", replaced("\"filter\": 1", "\"filter\": 99"), "no filter 99 in the file"},
    };
    for (const auto& c : cases) {
        Write(Path("bad.cvg"), c.text);
        for (const char* command : {"check", "show"}) {
            CliResult r = Run({"graph", command, Path("bad.cvg")});
            // check uses 1 for a graph that differs, so a file it cannot read gives 2; show gives
            // 1 for the same file.
            EXPECT_EQ(r.exitCode, std::string(command) == "check" ? 2 : 1) << c.what << " " << command;
            EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << ": " << r.err;
            EXPECT_EQ(r.out, "") << c.what << ": no graph is printed";
        }
    }
    CliResult missing = Run({"graph", "check", Path("missing.cvg")});
    EXPECT_EQ(missing.exitCode, 2);
}

TEST_F(GraphCommand, DotAndPictureAreWrittenForTheirViewers)
{
    const std::string saved = Saved();
    ASSERT_EQ(Run({"graph", "dot", saved, "-o", Path("g.dot")}).exitCode, 0);
    std::stringstream dot;
    dot << std::ifstream(Path("g.dot")).rdbuf();
    // rfind from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(dot.str().rfind("digraph", 0), 0u) << dot.str();
    // The drawing program is optional: without dot on the PATH only the prefix is checked.
    if (std::system("command -v dot >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("dot -Tsvg " + Path("g.dot") + " -o " + Path("g.svg")).c_str()), 0) << dot.str();
    }

    // With no --size the picture of this clip is expected at 240x268; with it, at exactly the size
    // asked for.
    const struct {
        std::vector<std::string> size;
        uint32_t width, height;
    } pictures[] = {{{}, 240, 268}, {{"--size", "600x400"}, 600, 400}};
    for (const auto& p : pictures) {
        std::vector<std::string> args{"graph", "picture", clip_, "-o", Path("g.png")};
        args.insert(args.end(), p.size.begin(), p.size.end());
        CliResult r = Run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Both rounds write g.png, and their sizes differ, so a file left from the first round
        // cannot pass for the second.
        std::ifstream png(Path("g.png"), std::ios::binary);
        // Zeroed, so a file that is too short fails the comparisons instead of leaving bytes
        // unset. A PNG starts with 8 signature bytes, then the header chunk's length and type, 4
        // bytes each, which puts the width at 16 and the height at 20.
        unsigned char head[24] = {};
        png.read(reinterpret_cast<char*>(head), sizeof head);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG");
        // Most significant byte first: a height of 268 is stored as 0, 0, 1, 12, and 1 << 8 | 12
        // gives 268 back.
        auto be32 = [&](int at) { return uint32_t(head[at]) << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
        EXPECT_EQ(be32(16), p.width);
        EXPECT_EQ(be32(20), p.height);
    }
    // A width of zero is refused as a usage error.
    EXPECT_EQ(Run({"graph", "picture", clip_, "-o", Path("g.png"), "--size", "0x9"}).exitCode, 2);
}

TEST_F(GraphCommand, EverySubcommandHasHelpAndNeedsItsArguments)
{
    for (const char* command : {"save", "check", "show", "dot", "picture"}) {
        CliResult help = Run({"graph", command, "--help"});
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_NE(help.out.find("Exit 0"), std::string::npos) << command << ": the exit codes\n" << help.out;
        EXPECT_EQ(Run({"graph", command}).exitCode, 2) << command << " without arguments";
    }
    EXPECT_EQ(Run({"graph", "save", clip_}).exitCode, 2) << "save without -o";
}

} // namespace
