// The monitor's line forms taken apart, and LogSummary over hand-written logs:
// one monitor with every kind of line, two monitors interleaved, two runs.
#include <gtest/gtest.h>

#include <sstream>

#include "log/log_compare.h"
#include "log/log_summary.h"

namespace {

using corvane_log::EventKind;
using corvane_log::LogSummary;
using corvane_log::ParseLogLine;

// The near misses each break one rule of a form: a missing stop time, trailing text, upper-case
// hex, a word for a number, an unknown suffix, or a number beyond 64 bits. All must come out as
// Other with no id or detail.
TEST(ParseLogLine, EveryFormTheMonitorWritesAndNearMisses)
{
    struct Case {
        const char* line;
        EventKind kind;
        const char* id;
        const char* detail;
        // The figures a form does not carry are expected at their default of 0.
        int64_t length, start, stop, value;
        bool timed, discontinuity;
    };
    const Case cases[] = {
        {"120: 1c2a40 CheckInputType: Video/RGB565 176x144 15fps", EventKind::CheckInputType, "1c2a40", "Video/RGB565 176x144 15fps", 0, 0, 0, 0, false, false},
        {"131: 1c2a40 SetType (input):Video/RGB565 176x144 15fps", EventKind::SetTypeInput, "1c2a40", "Video/RGB565 176x144 15fps", 0, 0, 0, 0, false, false},
        {"140: 1c2a40 SetType (output):Audio/PCM", EventKind::SetTypeOutput, "1c2a40", "Audio/PCM", 0, 0, 0, 0, false, false},
        {"2451: 1c2a40 Run", EventKind::Run, "1c2a40", "", 0, 0, 0, 0, false, false},
        {"2460: GetState 2", EventKind::GetState, "", "", 0, 0, 0, 2, false, false},
        {"2461: Filter Video Renderer not ready", EventKind::FilterWaiting, "", "Video Renderer", 0, 0, 0, 0, false, false},
        {"2461: Filter  can't cue", EventKind::FilterWaiting, "", "", 0, 0, 0, 0, false, false},
        {"2500: 1c2a40 Sample 4096 bytes time 0 to 666666", EventKind::Sample, "1c2a40", "", 4096, 0, 666666, 0, true, false},
        {"2501: 1c2a40 Sample 4096 bytesD time -5 to 1333332", EventKind::Sample, "1c2a40", "", 4096, -5, 1333332, 0, true, true},
        {"2502: 1c2a40 Sample 188 bytesD untimed", EventKind::Sample, "1c2a40", "", 188, 0, 0, 0, false, true},
        {"2600: 1c2a40 Late: -3 ms", EventKind::Late, "1c2a40", "", 0, 0, 0, -3, false, false},
        {"-7: ab Run", EventKind::Run, "ab", "", 0, 0, 0, 0, false, false},
        {"no column: ab Run", EventKind::Other, "", "", 0, 0, 0, 0, false, false},
        {"5: 1c2a40 Sample 4096 bytes time 0", EventKind::Other, "", "", 0, 0, 0, 0, false, false},
        {"5: 1c2a40 Sample 4096 bytes untimed!", EventKind::Other, "", "", 0, 0, 0, 0, false, false},
        {"5: 1C2A40 Run", EventKind::Other, "", "", 0, 0, 0, 0, false, false},
        {"5: 1c2a40 Run now", EventKind::Other, "", "", 0, 0, 0, 0, false, false},
        {"5: GetState two", EventKind::Other, "", "", 0, 0, 0, 0, false, false},
        {"5: Filter Renderer is slow", EventKind::Other, "", "", 0, 0, 0, 0, false, false},
        {"5: 1c2a40 Late: 99999999999999999999 ms", EventKind::Other, "", "", 0, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto e = ParseLogLine(c.line);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.id, c.id);
        EXPECT_EQ(e.detail, c.detail);
        // Checked for Other lines too: the sample line without a stop time must not leave its 4096
        // behind.
        EXPECT_EQ(e.length, c.length);
        EXPECT_EQ(e.timed, c.timed);
        EXPECT_EQ(e.discontinuity, c.discontinuity);
        // These three are compared only for recognised lines; they have no meaning for kind Other.
        if (c.kind != EventKind::Other) {
            EXPECT_EQ(e.start, c.start);
            EXPECT_EQ(e.stop, c.stop);
            EXPECT_EQ(e.value, c.value);
        }
    }
    // The table does not look at the column, so its signed value and the text left after it are
    // checked here.
    const auto e = ParseLogLine("-7: ab Run");
    EXPECT_TRUE(e.hasMs);
    EXPECT_EQ(e.ms, -7);
    EXPECT_EQ(e.text, "ab Run");
}

// Runs a whole log through the parser and the summary. The event's views point into line, which
// the next getline overwrites; this works because Add copies the strings it keeps. Finish must
// come before the return, or the last run's span would be missing.
LogSummary Summarize(const std::string& log)
{
    LogSummary summary;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) summary.Add(ParseLogLine(line));
    summary.Finish();
    return summary;
}

// The figures a test states about one instance; the others are not looked at.
struct Expected {
    // Filled by position in the tests below, so reordering these fields would silently shift the
    // expected numbers between members of the same type.
    std::string id;
    uint64_t runs, samples, untimed, bytes;
    int64_t firstStart, lastStart, span;
    uint64_t gaps;
    // Signed: an overlap is negative. Both stay 0 when there is no gap.
    int64_t largestGap, largestGapAt;
    uint64_t discontinuities, late;
    int64_t worstLate;
    uint64_t stateQueries, waits;
    std::string holders;   // "name reason count; ..."
};

void ExpectInstance(const corvane_log::InstanceSummary& s, const Expected& x)
{
    // Names the instance in any failure below, as one test checks several.
    SCOPED_TRACE("instance " + x.id);
    EXPECT_EQ(s.id, x.id);
    EXPECT_EQ(s.runs, x.runs);
    EXPECT_EQ(s.samples, x.samples);
    EXPECT_EQ(s.untimed, x.untimed);
    EXPECT_EQ(s.bytes, x.bytes);
    EXPECT_EQ(s.firstStart, x.firstStart);
    EXPECT_EQ(s.lastStart, x.lastStart);
    EXPECT_EQ(s.span, x.span);
    EXPECT_EQ(s.gaps, x.gaps);
    EXPECT_EQ(s.largestGap, x.largestGap);
    EXPECT_EQ(s.largestGapAt, x.largestGapAt);
    EXPECT_EQ(s.discontinuities, x.discontinuities);
    EXPECT_EQ(s.late, x.late);
    EXPECT_EQ(s.worstLate, x.worstLate);
    EXPECT_EQ(s.stateQueries, x.stateQueries);
    EXPECT_EQ(s.waits, x.waits);
    // Joined into one string, so the order of first appearance is checked along with reasons and
    // counts.
    std::string holders;
    for (const auto& h : s.holders)
        holders += h.name + (h.reason == corvane_log::WaitReason::NotReady ? " not ready " : " can't cue ") +
                   std::to_string(h.count) + "; ";
    EXPECT_EQ(holders, x.holders);
}

TEST(LogSummary, OneMonitorWithEveryKindOfLine)
{
    // The id-less lines belong to a1, the only id seen. Of its three state queries the ones at 11
    // and 13 are followed by holder lines, which makes two waits, although the first names two
    // filters.
    const auto summary = Summarize(
        "0: a1 CheckInputType: Video/RGB24 8x8\n"
        "1: a1 CheckInputType: Video/RGB565 176x144 15fps\n"
        "2: a1 SetType (input):Video/RGB565 176x144 15fps\n"
        "3: a1 SetType (output):Video/RGB565 176x144 15fps\n"
        "10: a1 Run\n"
        "11: GetState 2\n"
        "11: Filter Video Renderer not ready\n"
        "11: Filter Splitter can't cue\n"
        "12: GetState 1\n"
        "13: GetState 2\n"
        "13: Filter Video Renderer not ready\n"
        "20: a1 Sample 100 bytesD time 0 to 10\n"
        "21: a1 Sample 100 bytes time 10 to 20\n"
        "22: a1 Sample 100 bytes time 25 to 35\n"   // a gap of 5
        "23: a1 Sample 50 bytes untimed\n"
        "24: a1 Sample 100 bytes time 33 to 40\n"   // an overlap of 2: smaller than the gap
        "25: a1 Late: -4 ms\n"
        "26: a1 Late: 12 ms\n"
        "27: a1 Late: 3 ms\n"
        "28: something else\n");
    // The unrecognised last line counts in both totals.
    EXPECT_EQ(summary.Lines(), 20u);
    EXPECT_EQ(summary.OtherLines(), 1u);
    ASSERT_EQ(summary.Instances().size(), 1u);
    const auto& s = summary.Instances()[0];
    // Only the last offered type is kept, so the RGB24 offer is gone.
    EXPECT_EQ(s.inputType, "Video/RGB565 176x144 15fps");
    EXPECT_EQ(s.offeredType, "Video/RGB565 176x144 15fps");
    EXPECT_EQ(s.outputType, s.inputType);
    // Indexed by the state number: 1 was answered once, 2 twice.
    EXPECT_EQ(s.statesSeen, (std::array<uint64_t, 3>{0, 1, 2}));
    // Bytes are 4 x 100 + 50, untimed sample included. The span is 40 - 0. The two gaps are 25 -
    // 20 = 5 and 33 - 35 = -2; the first is larger in size, so it is reported with its start, 25.
    // The untimed line between them does not reset the previous stop.
    ExpectInstance(s, {"a1", 1, 5, 1, 450, 0, 33, 40, 2, 5, 25, 1, 3, 12, 3, 2,
                       "Video Renderer not ready 2; Splitter can't cue 1; "});
    // The rates leave out the untimed sample: 4 samples and 400 bytes, not 5 and 450.
    EXPECT_DOUBLE_EQ(s.SampleRate(), 4 * 1e7 / 40);
    EXPECT_DOUBLE_EQ(s.ByteRate(), 400 * 1e7 / 40);
}

// Two monitors sharing a log: each keeps its own figures, and the state
// queries go with the instance that wrote last before them.
TEST(LogSummary, TwoMonitorsInterleaved)
{
    // The sequences overlap in time on purpose: with a shared previous stop, bb's first sample
    // would look like an overlap with aa's.
    const auto summary = Summarize(
        "0: GetState 0\n"
        "1: aa Run\n"
        "1: bb Run\n"
        "2: aa Sample 10 bytes time 0 to 100\n"
        "2: bb Sample 20 bytes time 0 to 50\n"
        "3: aa Sample 10 bytes time 100 to 200\n"
        "3: GetState 2\n"
        "3: Filter Sink not ready\n"
        "4: bb Sample 20 bytes time 60 to 110\n"
        "5: bb Late: 7 ms\n");
    // Three, because the query before any id opens an instance with an empty id. They are listed
    // in order of first appearance.
    ASSERT_EQ(summary.Instances().size(), 3u);
    ExpectInstance(summary.Instances()[0], {"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, ""});
    // The query at 3 follows a line of aa, so the query, its wait and the holder Sink are all
    // counted there and not with bb.
    ExpectInstance(summary.Instances()[1], {"aa", 1, 2, 0, 20, 0, 100, 200, 0, 0, 0, 0, 0, 0, 1, 1, "Sink not ready 1; "});
    // The gap is 60 - 50 = 10, found at 60; the span of 110 runs from first start to last stop and
    // so includes it.
    ExpectInstance(summary.Instances()[2], {"bb", 1, 2, 0, 40, 0, 60, 110, 1, 10, 60, 0, 1, 7, 0, 0, ""});
}

// A second run starts its times afresh: no gap where it starts, and the
// stream time is the sum of the two runs' spans.
TEST(LogSummary, TwoRuns)
{
    // The second run starts at 0 while the first stopped at 3000. If Run did not forget the
    // previous stop, this would count as an overlap of 3000. The GetState 0 line does not end the
    // run; the next Run line does.
    const auto summary = Summarize(
        "1: c Run\n"
        "2: c Sample 4 bytes time 1000 to 2000\n"
        "3: c Sample 4 bytes time 2000 to 3000\n"
        "4: GetState 0\n"
        "5: c Run\n"
        "6: c Sample 4 bytesD time 0 to 1000\n"
        "7: c Sample 4 bytes time 1000 to 2000\n");
    ASSERT_EQ(summary.Instances().size(), 1u);
    // The span is (3000 - 1000) + (2000 - 0) = 4000. The first start comes from the first run and
    // the last start from the second; both happen to be 1000. The D mark counts as a discontinuity
    // even though no gap is recorded.
    ExpectInstance(summary.Instances()[0], {"c", 2, 4, 0, 16, 1000, 1000, 4000, 0, 0, 0, 1, 0, 0, 1, 0, ""});
}

TEST(LogNormalizer, DropsTheColumnAndNumbersTheIdsInTheirOrder)
{
    // One normalizer for all the lines, since the numbering lives in it: ff keeps #1 when it
    // returns after 1c. Numbers follow first appearance, not the value of the id.
    corvane_log::LogNormalizer n;
    EXPECT_EQ(n.Normalize(ParseLogLine("5: ff Run")), "#1 Run");
    // A line without an id uses up no number, so the next new id is #2.
    EXPECT_EQ(n.Normalize(ParseLogLine("6: GetState 1")), "GetState 1");
    EXPECT_EQ(n.Normalize(ParseLogLine("7: 1c Late: 3 ms")), "#2 Late: 3 ms");
    EXPECT_EQ(n.Normalize(ParseLogLine("8: ff Sample 1 bytes untimed")), "#1 Sample 1 bytes untimed");
    // Unrecognised text loses only its column.
    EXPECT_EQ(n.Normalize(ParseLogLine("9: odd text")), "odd text");
}

}  // namespace
