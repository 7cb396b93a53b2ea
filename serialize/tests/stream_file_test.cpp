// The stream file on its own: the writer's bytes against the format, the
// load check, what playback makes of damaged files, and a random round trip
// through writer and reader.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include <platform/com.h>

#include "memory_stream.h"
#include "stream_file.h"
#include "stream_walk.h"

namespace serialize {
namespace {

using testing::ByteBuilder;
using testing::Bytes;
using testing::MemorySink;
using testing::MemorySource;

// The second field, cbBuffer, is the 188 (0xBC) that the byte comparison and the load check below
// look for, so changing it means changing both.
constexpr ALLOCATOR_PROPERTIES kProps{4, 188, 1, 0};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A header type record of MEDIATYPE_Stream without a format block.
Bytes Header(ALLOCATOR_PROPERTIES props = kProps)
{
    // With no format block the record is 75 bytes: one tag, three 16-byte GUIDs, 10 bytes of flags
    // and lengths, and 16 bytes of allocator properties. Tests below depend on that size through
    // fixed offsets such as 55 and 76.
    return ByteBuilder().Type(MEDIATYPE_Stream, GUID_NULL, GUID_NULL, {}, props);
}

// What playback delivers: the data of each sample, as the reader thread gets
// it with buffers of `capacity` bytes.
struct Played {
    // Runs parallel to heads: one entry is added to each for a delivered sample, so index i means
    // the same sample in both.
    std::vector<std::string> samples;
    std::deque<GroupHead> heads;   // type, flags and times of each delivered sample
};

// Follows the order playback needs: check the file, go back to the header, read it, then alternate
// group heads and bodies until End. A file that CheckFile refuses gives an empty result. A
// non-empty chunks list makes the source hand out its bytes in short reads.
Played Play(const Bytes& file, LONG capacity = 4096, std::vector<size_t> chunks = {})
{
    MemorySource source(file);
    source.chunks = std::move(chunks);
    StreamReader reader(source);
    framework::MediaTypeRecord header;
    ALLOCATOR_PROPERTIES props{};
    Played played;
    if (reader.CheckFile(header, props) != S_OK) return played;
    // Offset 1 is just past the 0xF0 tag, because ReadTypeBody expects to start at the record's
    // fields.
    reader.Rewind(1);
    EXPECT_EQ(reader.ReadTypeBody(header, props), ReadResult::Ok);
    std::vector<BYTE> buffer(static_cast<size_t>(capacity));
    // The limit turns a reader that never reports End into a test failure instead of a hang.
    // Skipped groups and refused bodies use up passes too.
    for (int pass = 0; pass < 100000; ++pass) {
        // A new head for each pass keeps the type, properties or times of one group from showing
        // up in the next. props lives outside the loop because a type record in mid-stream
        // replaces it for what follows.
        GroupHead head;
        const GroupStep step = reader.ReadGroupHead(head, props);
        if (step == GroupStep::End) return played;
        if (step == GroupStep::Skipped) continue;
        LONG got = -1;
        // A refused body, for instance one with a negative length or one larger than capacity,
        // adds no sample, and reading goes on with the next group.
        if (!reader.ReadBodyData(head, buffer.data(), capacity, &got)) continue;
        played.samples.emplace_back(buffer.begin(), buffer.begin() + got);
        // The deque builds the entry in place and never relocates earlier ones, so GroupHead need
        // be neither copyable nor movable. The fields are carried over one by one, and the type
        // goes through CopyFrom so that the kept entry outlives head.
        played.heads.emplace_back();
        GroupHead& kept = played.heads.back();
        kept.hasType = head.hasType;
        if (head.hasType) kept.type.CopyFrom(head.type);
        kept.hasProperties = head.hasProperties;
        kept.sampleFlags = head.sampleFlags;
        kept.typeSpecificFlags = head.typeSpecificFlags;
        kept.timed = head.timed;
        kept.start = head.start;
        kept.stop = head.stop;
        kept.flags = head.flags;
    }
    ADD_FAILURE() << "playback did not end";
    return played;
}

// Pins the format down to single bytes: a 75-byte type record, a 9-byte properties record, a
// 22-byte timed body head and 3 bytes of data make 109. Files already written depend on this
// layout.
TEST(StreamFileTest, WriterProducesTheWorkedExampleByteForByte)
{
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Stream;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = 1;
    SampleGroup group;
    group.hasProperties = true;
    // The three flags are 0x1, 0x10 and 0x100, together 0x111, which is stored little-endian as 11
    // 01 00 00 after the 0xF3 tag.
    group.sampleFlags = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    group.timed = true;
    // 333333 is 0x51615, so the eight stop bytes begin 15 16 05. The start time is left at zero.
    group.stop = 333333;
    group.syncPoint = true;
    group.length = 3;
    MemorySink sink;
    WriteTypeRecord(sink, mt, kProps);
    WriteSampleGroup(sink, group, reinterpret_cast<const BYTE*>("abc"));

    const Bytes expected = {
        0xF0,                                                                                            //
        0x83, 0xEB, 0x36, 0xE4, 0x4F, 0x52, 0xCE, 0x11, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70,  //
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                  //
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                  //
        0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                                      //
        0x04, 0x00, 0x00, 0x00, 0xBC, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
        0xF3, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                                            //
        0xF1, 0, 0, 0, 0, 0, 0, 0, 0, 0x15, 0x16, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,                    //
        0x01, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c',
    };
    EXPECT_EQ(sink.bytes, expected);
    EXPECT_EQ(expected.size(), 109u);
}

// To pass, a file needs a complete type record followed by at least one byte that is a tag. What
// comes after that tag is not judged here: a lone 0xF2 with no body behind it is accepted.
TEST(StreamFileTest, CheckRefusesWhatIsNotAStreamFile)
{
    const Bytes header = Header();
    // 40 bytes end inside the third GUID, which occupies offsets 33 to 48.
    const Bytes cutHeader(header.begin(), header.begin() + 40);
    const Bytes hugeFormat = ByteBuilder().Type(MEDIATYPE_Stream, GUID_NULL, GUID_NULL, {}, kProps).Take();
    Bytes lyingFormat = hugeFormat;
    // The format length sits at offset 55, after the tag (1), the GUIDs (48), two flag bytes and
    // the 4-byte sample size. These bytes make it 0x7FFFFFFF, far more than the file holds.
    lyingFormat[55] = 0xFF, lyingFormat[56] = 0xFF, lyingFormat[57] = 0xFF, lyingFormat[58] = 0x7F;
    // With a valid tag after the header, the false length is the only thing left for the check to
    // refuse.
    lyingFormat.push_back(0xF2);
    struct Case {
        const char* what;
        Bytes file;
        HRESULT expected;
    } cases[] = {
        {"empty", {}, E_INVALIDARG},
        {"first byte not 0xF0", ByteBuilder().U8(0xF1).Raw(header).Untimed(0, {}), E_INVALIDARG},
        {"header only", header, E_INVALIDARG},
        {"no tag after the header", ByteBuilder().Raw(header).U8(0xF4).Untimed(0, {}), E_INVALIDARG},
        {"header cut short", cutHeader, E_INVALIDARG},
        {"format length beyond the file", lyingFormat, E_INVALIDARG},
        {"header and a tag", ByteBuilder().Raw(header).U8(0xF2), S_OK},
        {"header and a sample", ByteBuilder().Raw(header).Untimed(1, Text("x")), S_OK},
    };
    // Counted before any reader or media type exists and again after the last is destroyed, so a
    // format block kept by an accepted or refused header shows as a difference.
    const long blocks = PlatformTaskMemBlockCount();
    for (const Case& c : cases) {
        MemorySource source(c.file);
        StreamReader reader(source);
        framework::MediaTypeRecord mt;
        ALLOCATOR_PROPERTIES props{};
        EXPECT_EQ(reader.CheckFile(mt, props), c.expected) << c.what;
        if (c.expected == S_OK) {
            EXPECT_EQ(mt.majortype, MEDIATYPE_Stream);
            EXPECT_EQ(props.cbBuffer, 188);
        }
    }
    EXPECT_EQ(PlatformTaskMemBlockCount(), blocks);
}

// Each case puts its bytes behind a good header, so the load check passes and the damage is met
// during playback. Damage inside a group costs that group, and reading resumes at the next tag. A
// record head that runs past the end of the file ends the stream, but samples before it are still
// delivered.
TEST(StreamFileTest, DamagedFilesPlayWhatTheyCan)
{
    const Bytes header = Header();
    struct Case {
        const char* what;
        Bytes after;
        // Size of the caller's buffer. It alone decides what is too long: with 4, the six bytes of
        // "abcdef" are stepped over and "xy" still arrives. The cbBuffer read from a type record
        // has no say in it.
        LONG capacity;
        std::vector<std::string> delivered;
    } cases[] = {
        {"zero-length sample", ByteBuilder().Untimed(0, {}), 16, {""}},
        {"a byte that is not a tag is skipped", ByteBuilder().Untimed(0, Text("a")).U8(0xF4).U8(0x00).Untimed(0, Text("b")), 16, {"a", "b"}},
        {"negative length: nothing read, next byte goes on",
         ByteBuilder().U8(0xF2).U8(0).I32(-1).Untimed(0, Text("b")), 16, {"b"}},
        {"too long for the buffer: skipped whole, in step after it",
         ByteBuilder().Untimed(0, Text("abcdef")).Untimed(0, Text("xy")), 4, {"xy"}},
        {"data cut short: delivered as far as it goes", ByteBuilder().U8(0xF2).U8(0).I32(10).Raw(Text("abc")), 16, {"abc"}},
        {"body head cut short ends the stream", ByteBuilder().Untimed(0, Text("a")).U8(0xF1).Fill(5, 0), 16, {"a"}},
        {"properties not followed by a body: skipped",
         ByteBuilder().Properties(4, 7).U8(0xF4).Untimed(0, Text("b")), 16, {"b"}},
        {"type record cut short ends the stream", ByteBuilder().Untimed(0, Text("a")).Raw(Bytes(header.begin(), header.begin() + 30)), 16, {"a"}},
        {"type record with a format length beyond the file",
         ByteBuilder().Untimed(0, Text("a")).U8(0xF0).Fill(54, 0).I32(0x7FFFFFFF).Fill(20, 0), 16, {"a"}},
        {"negative format length: no block", ByteBuilder().U8(0xF0).Fill(54, 0).I32(-5).Fill(16, 1).Untimed(0, Text("z")), 16, {"z"}},
    };
    const long blocks = PlatformTaskMemBlockCount();
    for (const Case& c : cases) {
        const Played played = Play(ByteBuilder().Raw(header).Raw(c.after), c.capacity);
        EXPECT_EQ(played.samples, c.delivered) << c.what;
    }
    EXPECT_EQ(PlatformTaskMemBlockCount(), blocks);
}

// One ReadGroupHead call takes in three records, the type, the properties and the timed body head,
// and stops in front of the data.
TEST(StreamFileTest, AMidStreamTypeRecordGoesWithTheNextSampleAndReplacesTheProperties)
{
    const Bytes format = {1, 2, 3, 4, 5};
    MemorySource source(ByteBuilder()
                            .Raw(Header())
                            .Type(MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, format, {2, 9000, 16, 8})
                            .Properties(0x44 | 0x1, 0xBEEF)
                            .Timed(-5, 7, 3, Text("data")));
    StreamReader reader(source);
    framework::MediaTypeRecord header;
    ALLOCATOR_PROPERTIES props{};
    ASSERT_EQ(reader.CheckFile(header, props), S_OK);
    ASSERT_TRUE(reader.Rewind(1));   // as playback starts: the header again, then the groups
    ASSERT_EQ(reader.ReadTypeBody(header, props), ReadResult::Ok);
    GroupHead head;
    ASSERT_EQ(reader.ReadGroupHead(head, props), GroupStep::Body);
    ASSERT_TRUE(head.hasType);
    EXPECT_EQ(head.type.subtype, MEDIASUBTYPE_RGB565);
    EXPECT_EQ(head.type.formattype, FORMAT_VideoInfo);
    // Must hold before the next line, which reads five bytes through pbFormat.
    ASSERT_EQ(head.type.cbFormat, 5u);
    EXPECT_EQ(Bytes(head.type.pbFormat, head.type.pbFormat + 5), format);
    // The file format has no field for this pointer, so a type that was read must come back with
    // it null.
    EXPECT_EQ(head.type.pUnk, nullptr);
    // props held 188 and prefix 0 from the header; the type record in mid-stream has overwritten
    // them.
    EXPECT_EQ(props.cbBuffer, 9000);
    EXPECT_EQ(props.cbPrefix, 8);
    EXPECT_TRUE(head.hasProperties);
    EXPECT_EQ(head.sampleFlags, 0x45u);
    EXPECT_EQ(head.typeSpecificFlags, 0xBEEFu);
    EXPECT_TRUE(head.timed);
    // A negative start shows that times are read back as signed values.
    EXPECT_EQ(head.start, -5);
    EXPECT_EQ(head.stop, 7);
    EXPECT_EQ(head.flags, 3);
    EXPECT_EQ(head.length, 4);
}

// Random streams through the writer and back through the reader, with data
// sizes on both sides of the reader's buffering limits.
TEST(StreamFileTest, RandomStreamsComeBackAsWritten)
{
    // The seed is fixed and the standard defines the generator's sequence, so a failing round can
    // be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 20; ++round) {
        MemorySink sink;
        AM_MEDIA_TYPE mt{};
        mt.majortype = MEDIATYPE_Stream;
        WriteTypeRecord(sink, mt, kProps);
        struct Written {
            SampleGroup group;
            std::string data;
            bool typed = false;
            Bytes format;
        };
        std::vector<Written> written;
        const int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            Written w;
            if (random() % 8 == 0) {
                w.typed = true;
                // 0 to 99 bytes, so a type record with an empty format block comes up too.
                w.format.resize(random() % 100);
                for (auto& b : w.format) b = static_cast<unsigned char>(random());
                AM_MEDIA_TYPE changed{};
                changed.majortype = MEDIATYPE_Video;
                changed.cbFormat = static_cast<ULONG>(w.format.size());
                changed.pbFormat = w.format.data();
                // Written directly before its sample group, since the reader attaches a type to
                // the next sample.
                WriteTypeRecord(sink, changed, kProps);
            }
            SampleGroup& g = w.group;
            g.hasProperties = random() % 2;
            g.sampleFlags = static_cast<DWORD>(random());
            g.typeSpecificFlags = static_cast<DWORD>(random());
            g.timed = random() % 2;
            // Gives values from -2^30 up to nearly 3 * 2^30, covering negative times and times
            // that do not fit in 32 signed bits.
            g.start = static_cast<REFERENCE_TIME>(random()) - (1 << 30);
            g.stop = g.start + static_cast<REFERENCE_TIME>(random() % 1000000);
            g.syncPoint = random() % 2;
            g.discontinuity = random() % 2;
            const size_t sizes[] = {0, 1, 188, 4096, 16 * 1024 - 1, 16 * 1024, 70000};
            w.data.resize(sizes[random() % 7]);
            for (char& c : w.data) c = static_cast<char>(random());
            g.length = static_cast<LONG>(w.data.size());
            WriteSampleGroup(sink, g, reinterpret_cast<const BYTE*>(w.data.data()));
            written.push_back(w);
        }
        // Whole reads, and short ones that cut heads at every offset: a head
        // read in place and one gathered across refills give the same stream.
        for (const std::vector<size_t>& chunks : {std::vector<size_t>{}, {1, 7, 30, 31, 32, 45, 200, 5}}) {
            // The capacity must stay above the largest size in the list, 70000, or playback would
            // skip those samples and the counts would differ.
            const Played played = Play(sink.bytes, 80000, chunks);
            // Stops the test on a mismatch, because the loop below indexes samples and heads by
            // the position in written.
            ASSERT_EQ(played.samples.size(), written.size()) << "round " << round << ", reads cut: " << !chunks.empty();
            for (size_t i = 0; i < written.size(); ++i) {
                const SampleGroup& g = written[i].group;
                const GroupHead& h = played.heads[i];
                EXPECT_EQ(played.samples[i], written[i].data);
                EXPECT_EQ(h.hasType, written[i].typed);
                if (h.hasType) {
                    EXPECT_EQ(Bytes(h.type.pbFormat, h.type.pbFormat + h.type.cbFormat), written[i].format);
                }
                EXPECT_EQ(h.hasProperties, g.hasProperties);
                // The random flags are set in every group but reach the file only with a
                // properties record, so without one there is nothing to compare. The same goes for
                // the times of an untimed group.
                if (g.hasProperties) {
                    EXPECT_EQ(h.sampleFlags, g.sampleFlags);
                    EXPECT_EQ(h.typeSpecificFlags, g.typeSpecificFlags);
                }
                EXPECT_EQ(h.timed, g.timed);
                if (g.timed) {
                    EXPECT_EQ(h.start, g.start);
                    EXPECT_EQ(h.stop, g.stop);
                }
                // Bit 0 of the stored flags is the sync point and bit 1 the discontinuity, so a
                // sample with both reads back as 3.
                EXPECT_EQ(h.flags, (g.syncPoint ? 1 : 0) | (g.discontinuity ? 2 : 0));
            }
        }
    }
}

}  // namespace
}  // namespace serialize

namespace serialize {
namespace {

// The tools' walker over random damage: its records tile the file (every
// byte belongs to exactly one record, corrupt run or cut), and the bodies it
// reports, with their data, are what playback delivers.
TEST(RecordWalkerTest, RecordsTileTheFileAndBodiesAreWhatPlaybackDelivers)
{
    std::mt19937 random(77);
    for (int round = 0; round < 300; ++round) {
        ByteBuilder b;
        b.Raw(Header());
        const int groups = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < groups; ++i) {
            if (random() % 5 == 0) b.Type(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, Bytes(random() % 90, 7), kProps);
            if (random() % 2) b.Properties(static_cast<uint32_t>(random()), 0);
            // The fill value is the group's index, at most 11, so undamaged data never contains a
            // tag byte (0xF0 to 0xF3).
            const Bytes data(random() % 300, static_cast<unsigned char>(i));
            if (random() % 2) b.Timed(i, i + 1, random() % 4, data);
            else b.Untimed(random() % 4, data);
        }
        Bytes file = b.Take();
        // Damage: a few bytes overwritten (some with tags), maybe a cut.
        for (int d = static_cast<int>(random() % 4); d > 0; --d) {
            // The first 76 bytes, the 75-byte header and the first tag, are left intact so that
            // the load check still passes. The smallest group takes 6 bytes, so the file has at
            // least 81 and the modulus is never zero.
            const size_t at = 76 + random() % (file.size() - 76);
            // Half of the overwrites plant a tag, which can start a false record in the middle of
            // real data.
            file[at] = random() % 2 ? static_cast<unsigned char>(0xF0 + random() % 4) : static_cast<unsigned char>(random());
        }
        // Keeps at least the 76 bytes the load check needs and always removes at least one byte.
        if (random() % 3 == 0) file.resize(76 + random() % (file.size() - 76));

        constexpr LONG kCapacity = 1 << 20;   // playback skips longer bodies, cut or not
        const Played played = Play(file, kCapacity);
        MemorySource source(file);
        RecordWalker walker(source);
        ASSERT_EQ(walker.Start(), S_OK) << round;
        std::vector<std::string> bodies;
        // Where the next record has to begin. Comparing each offset with it finds both gaps and
        // overlaps.
        uint64_t end = 0;
        bool cut = false;
        while (const WalkRecord* next = walker.Next()) {
            const WalkRecord& r = *next;
            ASSERT_FALSE(cut) << "a record after the cut, round " << round;
            if (r.kind == RecordKind::Cut) {
                cut = true;
                // A cut may begin before end, so it is excused from the exact match: it must leave
                // no gap and must reach the end of the file.
                EXPECT_LE(r.offset, end) << round;   // a cut body was reported before its cut
                EXPECT_EQ(r.offset + r.size, file.size()) << round;
                end = file.size();
                continue;
            }
            EXPECT_EQ(r.offset, end) << "round " << round << " kind " << int(r.kind);
            end = r.offset + r.size;
            // Bodies above the capacity still count towards the tiling but are left out of the
            // comparison, as playback does not deliver them.
            if (r.kind != RecordKind::Body || r.length > kCapacity) continue;
            std::string data(r.available, '\0');
            // Asks for ten bytes more than the body has; the result must be the available count,
            // showing that reading stops at the end of the body's data.
            EXPECT_EQ(walker.ReadData(data.data(), data.size() + 10), r.available);
            bodies.push_back(data);
        }
        EXPECT_EQ(end, file.size()) << round;
        // Compares number, order and contents at once; a failure names the round without printing
        // the bodies.
        EXPECT_TRUE(bodies == played.samples) << round;
    }
}

}  // namespace
}  // namespace serialize
