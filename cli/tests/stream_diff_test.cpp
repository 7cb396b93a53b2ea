// `stream diff`: a file against itself, against copies with one sample's
// data, time or flag changed, against a cut copy, with the tolerances that
// leave a field out, and with a file that cannot be read.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "stream_files.h"

namespace cli_test {
namespace {

constexpr ALLOCATOR_PROPERTIES kProps{4, 188, 1, 0};

struct Sample {
    int64_t start;
    unsigned flags;
    Bytes data;
};

Bytes File(std::vector<Sample> samples)
{
    ByteBuilder b;
    b.Type(MEDIATYPE_Stream, GUID_NULL, GUID_NULL, {}, kProps);
    for (const Sample& s : samples) b.Timed(s.start, s.start + 100, s.flags, s.data);
    return b;
}

std::vector<Sample> Samples()
{
    return {{0, 1, Bytes(188, 1)}, {100, 0, Bytes(188, 2)}, {200, 0, Bytes(188, 3)}, {300, 1, Bytes(188, 4)}};
}

TEST(StreamDiffTest, FindsEachKindOfChangeAndOnlyThat)
{
    std::vector<Sample> data = Samples(), time = Samples(), flag = Samples(), length = Samples();
    data[2].data[100] = 9;
    time[1].start += 5;
    flag[3].flags = 2;
    length[0].data.push_back(0);
    Bytes cut = File(Samples());
    cut.resize(cut.size() - 188 - 22);
    struct Case {
        const char* what;
        Bytes b;
        std::vector<std::string> options;
        int exit;
        std::string expected;   // the first line of the output, or the counts line when it is the last
    } cases[] = {
        {"itself", File(Samples()), {}, 0, "same: 4 samples and 1 type record"},
        {"one sample's data", File(data), {}, 1, "record 3 (sample 2): data: A at 495 "},
        {"one sample's data, data ignored", File(data), {"--ignore", "data"}, 0, "same: 4 samples and 1 type record"},
        {"one sample's time", File(time), {}, 1, "record 2 (sample 1): times: A at 285 100..200, B at 285 105..205"},
        {"one sample's time within tolerance", File(time), {"--times-within", "5"}, 0, "same"},
        {"one sample's time beyond tolerance", File(time), {"--times-within", "4"}, 1, "record 2 (sample 1): times"},
        {"one sample's time, times ignored", File(time), {"--ignore", "times"}, 0, "same"},
        {"one sample's flag", File(flag), {}, 1, "record 4 (sample 3): flags: A at 705 sync, B at 705 discontinuity"},
        {"one sample's flag, flags ignored", File(flag), {"--ignore", "flags"}, 0, "same"},
        {"a cut copy", cut, {}, 1, "record 4 (sample 3): extra: A at 705 sample 3, B at - (end of file)"},
    };
    ScratchDir dir;
    const std::string a = dir.Write("a.stream", File(Samples()));
    for (const Case& c : cases) {
        std::vector<std::string> args = {"stream", "diff", a, dir.Write("b.stream", c.b)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, c.exit) << c.what << "\n" << r.out << r.err;
        EXPECT_TRUE(r.out.starts_with(c.expected)) << c.what << "\n" << r.out;
        // A single change is counted once.
        if (c.exit == 1) {
            EXPECT_NE(r.out.find("differences:"), std::string::npos) << r.out;
        }
    }
    // The length change also changes the data's hash: two kinds, both counted.
    const CliResult r = RunCli({"stream", "diff", a, dir.Write("b.stream", File(length))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("differences: type 0 allocator 0 length 1 times 0 flags 0 data 1 record 0 extra 0"),
              std::string::npos)
        << r.out;
}

TEST(StreamDiffTest, AFileThatCannotBeReadExitsTwo)
{
    ScratchDir dir;
    const std::string a = dir.Write("a.stream", File(Samples()));
    for (const std::string& b : {dir.Path("missing.stream"), dir.Write("text.stream", Bytes{'h', 'i'})}) {
        const CliResult r = RunCli({"stream", "diff", a, b});
        EXPECT_EQ(r.exitCode, 2) << b;
        EXPECT_FALSE(r.err.empty());
    }
}

} // namespace
} // namespace cli_test
