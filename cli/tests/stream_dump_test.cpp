// `stream dump` and `stream verify` on a table of stream files: every record
// kind, a type change, files cut at a record boundary and inside records,
// corrupt lengths and stray bytes, and files that are none.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "cli_run.h"
#include "stream_files.h"

namespace cli_test {
namespace {

// In the order buffer count, buffer size, alignment, prefix; the 188 is what the JSON check reads
// back as bufferSize from the header.
constexpr ALLOCATOR_PROPERTIES kProps{4, 188, 1, 0};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Takes 75 bytes: the 0xF0 tag, 54 bytes, a 4-byte format length (0 here, as the format block is
// empty) and 16 bytes of allocator properties. Whatever is appended to it therefore starts at
// offset 75, the number the tables below count from.
Bytes Header() { return ByteBuilder().Type(MEDIATYPE_Stream, GUID_NULL, GUID_NULL, {}, kProps); }
// Works on its own copy, so a case can cut EveryKind() wherever it likes. The size must not exceed
// the file's, since resize would then pad with zeros instead of cutting.
Bytes Cut(Bytes b, size_t size)
{
    b.resize(size);
    return b;
}

// Header at 0, properties at 75, timed "abc" at 84, untimed "" at 109, a
// video type at 115, timed "defg" at 278; 304 bytes.
Bytes EveryKind()
{
    // The sizes behind the offsets: 75 + 9 for the properties = 84, + 22 of timed head and 3 of
    // data = 109, + 6 of untimed head = 115, + 75 and a format block of 88 = 278, + 22 and 4 =
    // 304. A change to any record moves each later offset, the cut points and the "bytes left"
    // figures in the cases.
    return ByteBuilder()
        .Raw(Header())
        .Properties(0x111, 7)
        .Timed(0, 333333, 1, Text("abc"))
        .Untimed(2, {})
        .Type(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, VideoFormat(4, 2, 24), {2, 24, 1, 0})
        .Timed(333333, 666666, 0, Text("defg"));
}

// A final line without a newline still counts, and empty output gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs both commands on each file. They judge damage differently: dump lists a cut or corrupt
// record as a line of its own and still exits 0, picking up again at the next record it
// recognises, while verify exits 1 and names the first bad offset. Only a file refused as no
// stream file makes dump exit 1.
TEST(StreamDumpTest, EachFileGivesItsRecordsAndVerdict)
{
    const std::string header = "0 type header Stream/";
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::string> dump;   // each line starts with its entry
        int verifyExit;
        // Compared as a whole, unlike the dump entries, so the full wording and the end of the
        // line matter.
        std::string verify;              // what follows "FILE: "
    } cases[] = {
        {"every record kind and a type change", EveryKind(),
         {header, "75 properties sampleflags=splicepoint|timevalid|stopvalid typeflags=0x7",
          "84 sample 0 length=3 time=0..333333 flags=sync", "109 sample 1 length=0 untimed flags=discontinuity",
          "115 type Video/RGB24 4x2 25fps major={73646976-0000-0010-8000-00AA00389B71} "
          "sub={E436EB7D-524F-11CE-9F53-0020AF0BA770} format={05589F80-C356-11CE-BF01-00AA0055595A} fixed=1 "
          "temporal=0 samplesize=1 formatlength=88 buffers=2 buffersize=24 align=1 prefix=0",
          "278 sample 2 length=4 time=333333..666666 flags=-"},
         0, "ok, 6 records, 3 samples"},
        {"cut at a record boundary", Cut(EveryKind(), 109),
         {header, "75 properties", "84 sample 0 length=3"}, 0, "ok, 3 records, 1 samples"},
        {"cut inside a body head", Cut(EveryKind(), 90),
         {header, "75 properties", "84 cut length=6 timed body head cut short: 22 bytes expected, 6 bytes left"}, 1,
         "bad at offset 84: timed body head cut short: 22 bytes expected, 6 bytes left"},
        {"cut inside a body's data", Cut(EveryKind(), 107),
         {header, "75 properties", "84 sample 0 length=3 infile=1 time=0..333333 flags=sync",
          "84 cut length=23 body of 3 data bytes cut short: 1 byte left"},
         1, "bad at offset 84: body of 3 data bytes cut short: 1 byte left"},
        {"cut inside a type record", Cut(EveryKind(), 200),
         {header, "75 properties", "84 sample 0", "109 sample 1",
          "115 cut length=85 type record of 163 bytes (format block 88) cut short: 85 bytes left"},
         1, "bad at offset 115: type record of 163 bytes (format block 88) cut short: 85 bytes left"},
        {"negative body length", ByteBuilder().Raw(Header()).U8(0xF2).U8(0).I32(-1).Untimed(0, Text("b")),
         {header, "75 corrupt length=6 body with a negative data length (-1)", "81 sample 0 length=1 untimed flags=-"},
         1, "bad at offset 75: body with a negative data length (-1)"},
        {"format length beyond the file",
         ByteBuilder().Raw(Header()).Untimed(0, Text("a")).U8(0xF0).Fill(54, 0).I32(0x7FFFFFFF).Fill(20, 0),
         {header, "75 sample 0 length=1",
          "82 cut length=79 type record of 2147483722 bytes (format block 2147483647) cut short: 79 bytes left"},
         1, "bad at offset 82: type record of 2147483722 bytes (format block 2147483647) cut short: 79 bytes left"},
        {"stray bytes between samples",
         ByteBuilder().Raw(Header()).Untimed(0, Text("a")).U8(0x00).U8(0xF3).Fill(8, 0).U8(0xF0).Untimed(0, Text("b")),
         {header, "75 sample 0", "82 corrupt length=1 0x00 where a record tag belongs",
          "83 properties sampleflags=- typeflags=0x0",
          "92 corrupt length=1 0xF0 after a properties record, where a body (0xF1 or 0xF2) belongs",
          "93 sample 1 length=1"},
         1, "bad at offset 82: 0x00 where a record tag belongs"},
        {"header only", Header(),
         {"75 cut length=0 not a stream file: the file ends after the header: a sample expected"}, 1,
         "bad at offset 75: not a stream file: the file ends after the header: a sample expected"},
        {"not a stream file", Text("hello"),
         {"0 cut length=5 not a stream file: 0x68 where the header type record (0xF0) belongs"}, 1,
         "bad at offset 0: not a stream file: 0x68 where the header type record (0xF0) belongs"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.Write("case.stream", c.file);
        const CliResult dump = RunCli({"stream", "dump", path});
        // A refusal can show only in the first entry, as nothing is dumped before it. The file of
        // a header alone belongs here too, although its 75 bytes are well formed.
        const bool refused = c.dump[0].find("not a stream file") != std::string::npos;
        EXPECT_EQ(dump.exitCode, refused ? 1 : 0) << c.what;
        const std::vector<std::string> lines = Lines(dump.out);
        // Must stay an ASSERT ahead of the loop, which indexes c.dump by output line. It also
        // catches extra or lost records that a prefix match would miss.
        ASSERT_EQ(lines.size(), c.dump.size()) << c.what << "\n" << dump.out;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(c.dump[i])) << c.what << "\n" << lines[i];
        const CliResult verify = RunCli({"stream", "verify", path});
        EXPECT_EQ(verify.exitCode, c.verifyExit) << c.what;
        EXPECT_EQ(verify.out, path + ": " + c.verify + "\n") << c.what;
    }
}

// Reads the same 304-byte file through each option, so the offsets are those worked out at
// EveryKind.
TEST(StreamDumpTest, SamplesSummaryAndJsonOptions)
{
    ScratchDir dir;
    const std::string path = dir.Write("every.stream", EveryKind());

    // The header, then only the records of sample 1's group.
    CliResult r = RunCli({"stream", "dump", "--samples", "1-1", path});
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // The space after the 1 keeps a sample 10 or 12 from matching.
    EXPECT_TRUE(lines[1].starts_with("109 sample 1 ")) << lines[1];

    r = RunCli({"stream", "dump", "--summary", path});
    EXPECT_EQ(r.exitCode, 0);
    // Sample 1 is the untimed one, hence 2 timed of 3; the data is 3 + 0 + 4 = 7 bytes. Times are
    // in units of 100 ns, so 666666 is 0.0666666 s, rounded to 0.066667. The two type records are
    // the header and the one at 115.
    for (const char* expected : {"samples 3 (2 timed), 7 bytes of data\n", "records 2 type, 1 properties, 3 sample, 0 corrupt",
                                 "duration 0.066667 s (0 to 666666)\n",
                                 "type change at 115 before sample 2: Video/RGB24 4x2 25fps\n",
                                 "ends at a record boundary\n"}) {
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    }

    r = RunCli({"stream", "dump", "--json", path});
    lines = Lines(r.out);
    // One JSON object a line and one line a record: 0 is the header, 2 the timed sample at 84, 3
    // the untimed one at 109. The indexing below needs all six.
    ASSERT_EQ(lines.size(), 6u) << r.out;
    const auto header = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(header["record"], "type");
    EXPECT_EQ(header["allocator"]["bufferSize"], 188);
    const auto sample = nlohmann::json::parse(lines[2]);
    EXPECT_EQ(sample["offset"], 84);
    EXPECT_EQ(sample["stop"], 333333);
    EXPECT_EQ(sample["flags"], nlohmann::json::array({"sync"}));
    // An untimed sample reports its start as null rather than 0, which would be a valid time.
    EXPECT_TRUE(nlohmann::json::parse(lines[3])["start"].is_null());

    r = RunCli({"stream", "verify", "--json", dir.Write("cut.stream", Cut(EveryKind(), 90))});
    EXPECT_EQ(r.exitCode, 1);
    // The output must parse as a single JSON value. The cut at 90 falls inside the record that
    // began at 84, and the offset given is that of the record, not of the cut.
    EXPECT_EQ(nlohmann::json::parse(r.out)["offset"], 84);
}

// Exit code 2 keeps a command that could not do its work apart from 1, a file that was read and
// found bad.
TEST(StreamDumpTest, UnopenableFilesAndBadArgumentsExitTwo)
{
    ScratchDir dir;
    // The reversed range 9-3 is given with a good file, so only the argument can be the cause; the
    // last entry names no file at all.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"stream", "dump", dir.Path("missing.stream")},
             {"stream", "verify", dir.Path("missing.stream")},
             {"stream", "verify", dir.Path("")},
             {"stream", "dump", "--samples", "9-3", dir.Write("every.stream", EveryKind())},
             {"stream", "dump"}}) {
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_FALSE(r.err.empty()) << args.back();
        // Standard output stays empty on failure, so a script reading it never takes an error
        // message for a record.
        EXPECT_TRUE(r.out.empty()) << args.back();
    }
}

} // namespace
} // namespace cli_test
