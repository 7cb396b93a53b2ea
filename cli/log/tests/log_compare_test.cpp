// CompareLogs: where two line sequences part and meet again, as hunks.
#include <gtest/gtest.h>

#include "log/log_compare.h"

namespace {

using corvane_log::DiffLine;

// The hunks as "A<line>:<count> B<line>:<count>" and the sides' line counts.
std::string Hunks(const std::vector<std::string>& a, const std::vector<std::string>& b, size_t window = 4)
{
    // Each returned source holds its own position but only a reference to the lines, so the
    // vectors must outlive the comparison. The kind stays Other.
    auto source = [](const std::vector<std::string>& lines) {
        return [&lines, i = size_t(0)](DiffLine* out) mutable {
            if (i == lines.size()) return false;
            out->number = i + 1;
            out->text = lines[i++];
            return true;
        };
    };
    std::string text;
    const auto counts = corvane_log::CompareLogs(source(a), source(b), [&](const corvane_log::Hunk& h) {
        text += "A" + std::to_string(h.lineA) + ":" + std::to_string(h.a.size()) + " B" + std::to_string(h.lineB) + ":" +
                std::to_string(h.b.size()) + " ";
    }, window);
    // Both sides must be read to their ends, even when one is much shorter.
    EXPECT_EQ(counts.linesA, a.size());
    EXPECT_EQ(counts.linesB, b.size());
    return text;
}

TEST(CompareLogs, HunksEndAtTheNearestCommonLine)
{
    const std::vector<std::string> base = {"1", "2", "3", "4", "5"};
    struct Case {
        const char* name;
        std::vector<std::string> b;
        const char* hunks;
    };
    // Expected hunks for a window of 4. In the last case 1-4 meet a-d, then 5 meets e, 1, 2, 3;
    // the equal lines are never in the window together, so the remaining 4 and 5 of B form a third
    // hunk at B9. An empty side shows the line that would come next, as in "A3:0".
    const Case cases[] = {
        {"same", base, ""},
        {"one changed", {"1", "x", "3", "4", "5"}, "A2:1 B2:1 "},
        {"one inserted", {"1", "2", "x", "3", "4", "5"}, "A3:0 B3:1 "},
        {"one left out", {"1", "3", "4", "5"}, "A2:1 B2:0 "},
        {"cut short", {"1", "2"}, "A3:3 B3:0 "},
        {"longer", {"1", "2", "3", "4", "5", "6"}, "A6:0 B6:1 "},
        {"empty", {}, "A1:4 B1:0 A5:1 B1:0 "},   // a window at a time
        {"nothing in common within the window", {"a", "b", "c", "d", "e", "1", "2", "3", "4", "5"}, "A1:4 B1:4 A5:1 B5:4 A6:0 B9:2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The base is always side A, so an inserted line appears under B and one left out under A.
        EXPECT_EQ(Hunks(base, c.b), c.hunks);
    }
}

}  // namespace
