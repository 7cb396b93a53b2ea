// Utf16LineReader: line ends, UTF-16 decoding and its ill-formed cases, an odd
// last byte, and a file that grows byte by byte under Follow.
#include <gtest/gtest.h>

#include "exercise_log.h"
#include "log_test_support.h"

namespace {

using log_test::ReadAll;
using log_test::TempDir;
using log_test::Utf16;

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    uint64_t illFormed;
    std::string warning;   // a part of the only warning, or "" for none
};

TEST(Utf16LineReader, DecodesLinesAndReplacesIllFormedUnitsWithOneWarning)
{
    const std::vector<DecodeCase> cases = {
        {"crlf", Utf16(u"0: a\r\n1: b\r\n"), {"0: a", "1: b"}, 0, ""},
        {"last line without its end", Utf16(u"a\r\nb"), {"a", "b"}, 0, ""},
        {"lf alone, empty line", Utf16(u"a\n\r\nb\n"), {"a", "", "b"}, 0, ""},
        {"two- and three-byte characters", Utf16(u"\u00e9\u56fe\r\n"), {"\xc3\xa9\xe5\x9b\xbe"}, 0, ""},
        {"surrogate pair", Utf16(u"\U0001F600\r\n"), {"\xf0\x9f\x98\x80"}, 0, ""},
        {"high surrogate before a letter", Utf16(u"a\xd83dx\r\n"), {"a\xef\xbf\xbdx"}, 1, "byte offset 2 "},
        {"low surrogate alone", Utf16(u"ab\xde00\r\n"), {"ab\xef\xbf\xbd"}, 1, "byte offset 4 "},
        {"high surrogate at the end", Utf16(u"a\xd83d"), {"a\xef\xbf\xbd"}, 1, "byte offset 2 "},
        {"two bad units, one warning", Utf16(u"\xdc00\xdc00\r\n"), {"\xef\xbf\xbd\xef\xbf\xbd"}, 2, "byte offset 0 "},
        {"odd length", Utf16(u"ab\r\ncd") + "e", {"ab", "cd"}, 0, "odd length (13 bytes)"},
        {"one byte only", "x", {}, 0, "odd length (1 bytes)"},
        {"empty", "", {}, 0, ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ReadAll(dir.Write("case.log", c.bytes));
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.illFormed, c.illFormed);
        if (c.warning.empty()) {
            EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
        } else {
            ASSERT_EQ(r.warnings.size(), 1u);
            EXPECT_NE(r.warnings[0].find(c.warning), std::string::npos) << r.warnings[0];
        }
    }
}

// Lines, pairs and units that straddle the reader's 64 KiB blocks, and a
// line too long to keep whole.
TEST(Utf16LineReader, BlockBoundariesAndOverlongLines)
{
    TempDir dir;
    // 32767 units of 'a' put the pair's high half in the last unit of the
    // first block and its low half in the first of the second.
    const std::u16string first(32767, u'a');
    auto r = ReadAll(dir.Write("pair.log", Utf16(first + u"\U0001F600\r\nz\r\n")));
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0], std::string(32767, 'a') + "\xf0\x9f\x98\x80");
    EXPECT_EQ(r.illFormed, 0u);

    const size_t max = corvane_log::Utf16LineReader::kMaxLine;
    r = ReadAll(dir.Write("long.log", Utf16(std::u16string(max + 10, u'x') + u"\r\nend\r\n")));
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0].size(), max);
    EXPECT_EQ(r.lines[1], std::string(10, 'x'));
    EXPECT_EQ(r.lines[2], "end");
    ASSERT_EQ(r.warnings.size(), 1u);
}

// Follow mode on a file that grows one byte at a time: every partial unit,
// surrogate and line waits for its rest, and the lines come out as the
// whole file's would.
TEST(Utf16LineReader, FollowWaitsForTheRestOfAUnitAPairAndALine)
{
    TempDir dir;
    const std::string bytes = Utf16(u"1: a\U0001F600b\r\n2: \u00e9\r\n3: last");
    const std::string path = dir.Write("grow.log", "");
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<std::string> warnings, lines;
    corvane_log::Utf16LineReader reader(fd, corvane_log::Utf16LineReader::Mode::Follow,
                                        [&](const std::string& m) { warnings.push_back(m); });
    std::string_view line;
    for (char byte : bytes) {
        dir.Write("grow.log", std::string(1, byte), true);
        while (reader.Next(&line) == corvane_log::Utf16LineReader::Status::Line) lines.emplace_back(line);
    }
    close(fd);
    EXPECT_EQ(lines, (std::vector<std::string>{"1: a\xf0\x9f\x98\x80" "b", "2: \xc3\xa9"}));   // "3: last" has no end yet
    EXPECT_TRUE(warnings.empty());
}

}  // namespace

namespace {

using corvane_log::fuzz::IsUtf8;

// Random units, heavy in surrogates and line ends, read whole and read as a
// file growing in random pieces: the same lines (but the last, unended one,
// which Follow keeps waiting for), every one of them UTF-8.
TEST(Utf16LineReader, RandomTextReadsTheSameWholeAndInPieces)
{
    const char16_t alphabet[] = {u'a', u'\r', u'\n', 0xD83D, 0xDE00, 0xDC00, 0x00E9, 0x56FE, u'0'};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    TempDir dir;
    for (int round = 0; round < 200; ++round) {
        std::u16string text;
        for (uint32_t i = 0, n = next(120); i < n; ++i) text.push_back(alphabet[next(sizeof alphabet / sizeof *alphabet)]);
        std::string bytes = Utf16(text);
        if (next(4) == 0) bytes.push_back('x');   // odd length now and then
        const auto whole = ReadAll(dir.Write("random.log", bytes));

        const std::string path = dir.Write("growing.log", "");
        const int fd = open(path.c_str(), O_RDONLY);
        corvane_log::Utf16LineReader reader(fd, corvane_log::Utf16LineReader::Mode::Follow, nullptr);
        std::vector<std::string> pieces;
        std::string_view line;
        for (size_t at = 0; at < bytes.size();) {
            const size_t n = std::min<size_t>(1 + next(7), bytes.size() - at);
            dir.Write("growing.log", bytes.substr(at, n), true);
            at += n;
            while (reader.Next(&line) == corvane_log::Utf16LineReader::Status::Line) pieces.emplace_back(line);
        }
        close(fd);
        SCOPED_TRACE("round " + std::to_string(round));
        for (const std::string& l : whole.lines) EXPECT_TRUE(IsUtf8(l));
        std::vector<std::string> ended = whole.lines;
        const bool lastUnended = !text.empty() && text.back() != u'\n' && !ended.empty();
        if (lastUnended) ended.pop_back();
        EXPECT_EQ(pieces, ended);
    }
}

}  // namespace
