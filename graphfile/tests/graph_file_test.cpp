// The graph file format: what the writer writes the reader reads back, and
// every kind of bad file gives its own error and no record.
#include <graphfile/graph_file.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace graphfile {
namespace {

// Builds one small two-filter graph in memory, turns it into text and reads it back, first through
// strings and then through real files in a temporary folder. TwoFilters feeds every test here; the
// error and extra-key cases are made by editing the text it formats to, so its literal values
// double as search patterns. A value changed there must be changed in those patterns too.
constexpr GUID kSomeClass = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// The optional fields are split between the two filters, so each is tested both set and unset. The
// name holds a two-byte UTF-8 character and the source path a space. The connection refers to
// filters by index: 0 is the source, 1 the sink.
GraphRecord TwoFilters()
{
    GraphRecord g;
    g.filters.push_back({"Source \xC3\xA9", kSomeClass, "/media/a b.mp4", std::nullopt, std::nullopt, "/bin/x.so",
                         {{"Out", "Out", true}}});
    g.filters.push_back({"Sink", kSomeClass, std::nullopt, "/tmp/out.bin", "CAM1:", std::nullopt, {{"In", "In", false}}});
    MediaTypeRecord mt;
    mt.majortype = kSomeClass;
    // Starts with a zero byte and ends with 0xFF, so a dropped leading zero or a sign-extended
    // byte would show: the text must be 00abff, two digits a byte.
    mt.format = {0x00, 0xAB, 0xFF};
    // Above 2147483647 but within 32 unsigned bits, so reading it through a signed int would not
    // give it back.
    mt.sampleSize = 4000000000u;
    mt.fixedSize = true;
    mt.text = "Some/Type";
    g.connections.push_back({{0, "Out"}, {1, "In"}, mt});
    return g;
}

TEST(GraphFileFormat, WhatIsWrittenReadsBackFieldForField)
{
    const GraphRecord g = TwoFilters();
    const std::string text = FormatGraphFile(g);
    EXPECT_NE(text.find("\"format\": \"corvane-graph\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"format\": \"00abff\""), std::string::npos) << "lower-case hex";
    // find returns the first match, so this compares the top-level "format" key, not the one
    // inside the media type.
    EXPECT_LT(text.find("\"format\""), text.find("\"filters\"")) << "keys in the documented order";

    GraphRecord back;
    std::string error;
    ASSERT_TRUE(ParseGraphFile(text, &back, &error)) << error;
    ASSERT_EQ(back.filters.size(), 2u);
    EXPECT_EQ(back.filters[0].name, g.filters[0].name);
    EXPECT_TRUE(IsEqualGUID(back.filters[0].clsid, kSomeClass));
    EXPECT_EQ(back.filters[0].sourceFile, g.filters[0].sourceFile);
    EXPECT_EQ(back.filters[0].module, g.filters[0].module);
    EXPECT_EQ(back.filters[1].sinkFile, g.filters[1].sinkFile);
    EXPECT_EQ(back.filters[1].captureDevice, "CAM1:");
    EXPECT_FALSE(back.filters[1].sourceFile);
    ASSERT_EQ(back.connections.size(), 1u);
    const MediaTypeRecord& mt = back.connections[0].mediaType;
    EXPECT_TRUE(SameMediaType(mt, g.connections[0].mediaType));
    EXPECT_EQ(mt.sampleSize, 4000000000u);
    EXPECT_TRUE(mt.fixedSize);
    EXPECT_FALSE(mt.temporalCompression);
    EXPECT_EQ(back.connections[0].to.pin, "In");
    // Formatting the parsed record again catches a written field that the reader lost and no check
    // above names.
    EXPECT_EQ(FormatGraphFile(back), text);
}

// One edit of a good file a case; the reader names what is wrong.
TEST(GraphFileFormat, BadFilesGiveTheirErrorAndNoRecord)
{
    const std::string good = FormatGraphFile(TwoFilters());
    // Changes only the first match in a fresh copy of the good text. A pattern that is not found
    // fails the test, so a case cannot run by accident on an unedited file.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const struct {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"not JSON", "{\n  \"format\": \"corvane-graph\",\n  oops\n}", "not JSON: line 3, column 3"},
        {"not an object", "[1, 2]", "expected a JSON object"},
        {"another format", replaced("\"corvane-graph\"", "\"other\""), "format: not a graph file"},
        {"a higher version", replaced("\"version\": 1", "\"version\": 2"), "version: 2 is not supported"},
        {"a filter index out of range", replaced("\"filter\": 1", "\"filter\": 7"),
         "connections[0].to.filter: no filter 7 in the file"},
        {"a pin the filter does not list", replaced("\"pin\": \"In\"", "\"pin\": \"Nope\""),
         "connections[0].to.pin: filter 1 lists no pin 'Nope'"},
        {"an input as the source", replaced("\"pin\": \"Out\"", "\"pin\": \"In\""), "connections[0].from.pin"},
        {"a format block of odd length", replaced("\"00abff\"", "\"00abf\""), "odd number of hex digits"},
        {"a format block with no hex", replaced("\"00abff\"", "\"00abfg\""), "not a hex digit at 5"},
        {"a format block over 1 MiB", replaced("\"00abff\"", "\"" + std::string((1u << 21) + 2, '0') + "\""),
         "format block larger than 1048576 bytes"},
        {"a bad GUID", replaced("\"clsid\": \"{", "\"clsid\": \"("), "filters[0].clsid: expected a braced GUID"},
        {"a missing key", replaced("\"name\": \"Sink\",", ""), "filters[1]: missing \"name\""},
        {"a wrong type", replaced("\"fixed_size\": true", "\"fixed_size\": 1"), "fixed_size: expected true or false"},
        {"a negative sample size", replaced("4000000000", "-1"), "sample_size: expected a whole number"},
    };
    for (const auto& c : cases) {
        GraphRecord record = TwoFilters();
        // A name no case's text contains, so a reader that filled the record before failing would
        // overwrite it.
        record.filters[0].name = "untouched";
        std::string error;
        EXPECT_FALSE(ParseGraphFile(c.text, &record, &error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(record.filters[0].name, "untouched") << c.what << ": the record is left alone";
    }
}

TEST(GraphFileFormat, ExtraKeysAreIgnored)
{
    std::string text = FormatGraphFile(TwoFilters());
    // The value is an object holding an array, so the reader has to skip a nested value, not just
    // a string.
    text.insert(text.find("\"filters\""), "\"comment\": {\"by\": [\"me\"]},\n");
    text.insert(text.find("\"pins\""), "\"colour\": \"red\",\n");
    GraphRecord record;
    std::string error;
    EXPECT_TRUE(ParseGraphFile(text, &record, &error)) << error;
    EXPECT_EQ(record.filters.size(), 2u);
}

class GraphFileOnDisk : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/graphfile-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string folder_;
};

TEST_F(GraphFileOnDisk, WritesWholeFilesAndRefusesHugeOnesUnread)
{
    const std::string path = folder_ + "/g.cvg";
    std::string error;
    ASSERT_TRUE(WriteGraphFile(path, TwoFilters(), &error)) << error;
    GraphRecord record;
    ASSERT_TRUE(ReadGraphFile(path, &record, &error)) << error;
    EXPECT_EQ(record.filters.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    EXPECT_FALSE(WriteGraphFile(folder_ + "/no/such/folder/g.cvg", TwoFilters(), &error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;

    const std::string huge = folder_ + "/huge.cvg";
    // The temporary stream closes at the end of this statement, so its text is on disk before
    // truncate extends the file.
    std::ofstream(huge) << FormatGraphFile(TwoFilters());
    // One byte over the limit is the smallest size to be refused. The added zero bytes are not
    // JSON, so getting the size message shows that the limit is checked before parsing.
    ASSERT_EQ(truncate(huge.c_str(), off_t(kMaxFileBytes) + 1), 0);  // valid JSON start, sparse tail
    EXPECT_FALSE(ReadGraphFile(huge, &record, &error));
    EXPECT_NE(error.find("larger than 16 MiB"), std::string::npos) << error;

    EXPECT_FALSE(ReadGraphFile(folder_ + "/missing.cvg", &record, &error));
    EXPECT_NE(error.find("missing.cvg"), std::string::npos) << error;
}

} // namespace
} // namespace graphfile
