// "Serial to File" fed by a scripted source of the framework's tests: the
// bytes of the file for each kind of sample, the header of every run, end of
// stream, and its IFileSinkFilter.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <framework/com_ref.h>
#include <framework/module_state.h>

#include "fake_graph.h"
#include "fake_sample.h"
#include "memory_stream.h"
#include "serial_to_file_filter.h"
#include "test_filter.h"
#include "test_support.h"
#include "test_types.h"

namespace serialize {
namespace {

using framework::ComRef;
using framework::testing::FakeGraph;
using framework::testing::FakeSample;
using framework::testing::TestFilter;
using framework::testing::TestOutputPin;
using libs_test::ReadBytes;
using testing::ByteBuilder;
using testing::Bytes;

// Header() writes these four numbers into the expected bytes, so the allocator has to grant them
// unchanged. Samples built by Buffer must fit in 1024 bytes.
constexpr ALLOCATOR_PROPERTIES kSourceProps{2, 1024, 1, 0};
const Bytes kFormat = {1, 2, 3};

// Gives 1, 8, 15 and so on, wrapping at 256. As 7 is odd, no value repeats within 256 bytes, so a
// shifted or missing byte shows up.
Bytes Data(LONG length)
{
    Bytes data(static_cast<size_t>(length));
    for (LONG i = 0; i < length; ++i) data[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 7 + 1);
    return data;
}

// Connects a scripted source to the filter under test and compares the file on disk with bytes
// built by hand. Samples usually go through out->Send; memInput reaches the input pin directly,
// for samples the source's allocator did not make.
class SerialToFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        type = framework::testing::MakeType(framework::testing::MEDIATYPE_TestA, framework::testing::MEDIASUBTYPE_Test1);
        type.cbFormat = static_cast<ULONG>(kFormat.size());
        // Borrowed from the constant, not task memory, so type must never be passed to
        // ClearMediaType.
        type.pbFormat = const_cast<BYTE*>(kFormat.data());
        out = source->AddOutput(u"Out");
        out->types.offered = {type};
        out->wanted = kSourceProps;
        HRESULT hr = S_OK;
        ASSERT_EQ(SerialToFileFilter::Create(nullptr, &hr)->InnerQueryInterface(IID_IBaseFilter, filter.OutVoid()),
                  S_OK);
        ASSERT_EQ(filter->QueryInterface(IID_IFileSinkFilter, fileSink.OutVoid()), S_OK);
        ASSERT_EQ(filter->FindPin(u"Input", input.Out()), S_OK);
        ASSERT_EQ(input->QueryInterface(IID_IMemInputPin, memInput.OutVoid()), S_OK);
        graph.AddFilter(source.ref.get(), u"source");
        graph.AddFilter(filter.get(), u"sink");
    }
    void TearDown() override
    {
        // Stops downstream first, then breaks both halves of the connection, and releases every
        // pointer before the counts are compared.
        filter->Stop();
        source->Stop();
        out->Disconnect();
        input->Disconnect();
        graph.RemoveFilter(source.ref.get());
        graph.RemoveFilter(filter.get());
        memInput.Reset();
        input.Reset();
        fileSink.Reset();
        filter.Reset();
        source.ref.Reset();
        EXPECT_EQ(framework::LiveObjectCount(), objects);
        EXPECT_EQ(PlatformTaskMemBlockCount(), blocks);
    }

    // Each call creates the file or cuts it to nothing, so a test that wants to keep what was
    // written must not call it again.
    void NameFile() { ASSERT_EQ(fileSink->SetFileName(dir.WidePath("out.stream").c_str(), nullptr), S_OK); }
    // For the first start only, as it also makes the connection. That survives Stop, so a second
    // run calls Run on the two filters directly.
    void Start()
    {
        ASSERT_EQ(graph.ConnectDirect(out->AsPin(), input.get(), nullptr), S_OK);
        // The receiving filter runs first, ready before the source can send.
        ASSERT_EQ(filter->Run(0), S_OK);
        ASSERT_EQ(source->Run(0), S_OK);
    }
    void Stop()
    {
        filter->Stop();
        source->Stop();
    }
    // An output buffer of the source holding Data(length).
    ComRef<IMediaSample> Buffer(LONG length)
    {
        ComRef<IMediaSample> sample;
        // The source must be running, as an allocator gives out buffers only while committed.
        // There are just two, so samples have to be released as a test goes along.
        EXPECT_EQ(out->GetOutputBuffer(sample.Out(), nullptr, nullptr, 0), S_OK);
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        const Bytes data = Data(length);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!data.empty()) std::memcpy(p, data.data(), data.size());
        sample->SetActualDataLength(length);
        return sample;
    }
    // For type this is 78 bytes: 75 and the three of kFormat. The fixed-size flag and the sample
    // size are ByteBuilder's defaults, 1 and 1, so mt has to carry the same.
    Bytes Header(const AM_MEDIA_TYPE& mt)
    {
        return ByteBuilder().Type(mt.majortype, mt.subtype, mt.formattype, Bytes(mt.pbFormat, mt.pbFormat + mt.cbFormat),
                                  kSourceProps);
    }
    // Reads from disk while the filter may still have the file open, so it sees only what has
    // already been written out.
    Bytes File() { return ReadBytes(dir.Path("out.stream")); }

    libs_test::ComScope com;
    libs_test::TempDir dir;
    // Both baselines are taken before graph and source below are constructed; moved under them,
    // they would include those objects.
    LONG objects = framework::LiveObjectCount();
    long blocks = PlatformTaskMemBlockCount();
    AM_MEDIA_TYPE type{};
    FakeGraph graph;
    TestFilter::Made source = TestFilter::Make();
    TestOutputPin* out = nullptr;
    ComRef<IBaseFilter> filter;
    ComRef<IFileSinkFilter> fileSink;
    ComRef<IPin> input;
    ComRef<IMemInputPin> memInput;
};

TEST_F(SerialToFileTest, EachKindOfSampleIsStoredAsItsGroup)
{
    REFERENCE_TIME start = 10, stop = 20;
    AM_MEDIA_TYPE changed = framework::testing::MakeType(framework::testing::MEDIATYPE_TestB,
                                                         framework::testing::MEDIASUBTYPE_Test2);
    Bytes changedFormat = {9, 8, 7, 6};
    changed.cbFormat = 4;
    changed.pbFormat = changedFormat.data();
    constexpr DWORD kTimes = AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    // One sample and exactly the bytes it must add. The cases share one file and one connection,
    // so their order counts: the zero-length sample after the type change also shows that no
    // second type record follows.
    struct Case {
        const char* what;
        LONG length;
        std::function<void(IMediaSample*)> prepare;
        Bytes group;
    } cases[] = {
        {"times and a sync point", 5,
         [&](IMediaSample* s) {
             // Both times set: the record is of the timed kind, and both validity bits appear in
             // the stored sample flags.
             s->SetTime(&start, &stop);
             s->SetSyncPoint(TRUE);
         },
         ByteBuilder().Properties(kTimes | AM_SAMPLE_SPLICEPOINT, 0).Timed(10, 20, 1, Data(5))},
        {"no times", 3, [](IMediaSample*) {}, ByteBuilder().Properties(0, 0).Untimed(0, Data(3))},
        {"a start time only is stored without times", 2, [&](IMediaSample* s) { s->SetTime(&start, nullptr); },
         ByteBuilder().Properties(AM_SAMPLE_TIMEVALID, 0).Untimed(0, Data(2))},
        {"discontinuity and sync point", 1,
         [](IMediaSample* s) {
             // Discontinuity is 2 and sync point 1 in the flags byte, hence the 3 expected below.
             s->SetDiscontinuity(TRUE);
             s->SetSyncPoint(TRUE);
         },
         ByteBuilder().Properties(AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_SPLICEPOINT, 0).Untimed(3, Data(1))},
        {"IMediaSample2 properties", 4,
         [](IMediaSample* s) {
             ComRef<IMediaSample2> s2;
             s->QueryInterface(IID_IMediaSample2, s2.OutVoid());
             AM_SAMPLE2_PROPERTIES p{};
             // Read, changed and written back, so that the fields not under test keep the values
             // the sample already had.
             s2->GetProperties(sizeof p, reinterpret_cast<BYTE*>(&p));
             // The top bit is set, so all 32 bits have to reach the file.
             p.dwTypeSpecificFlags = 0xABCD1234;
             p.dwSampleFlags |= AM_SAMPLE_TIMEDISCONTINUITY;
             s2->SetProperties(sizeof p, reinterpret_cast<BYTE*>(&p));
         },
         ByteBuilder().Properties(AM_SAMPLE_TIMEDISCONTINUITY, 0xABCD1234).Untimed(0, Data(4))},
        {"a media type change comes first, with the allocator's properties", 6,
         [&](IMediaSample* s) { s->SetMediaType(&changed); },
         ByteBuilder()
             .Raw(Header(changed))
             .Properties(AM_SAMPLE_TYPECHANGED, 0)
             .Untimed(0, Data(6))},
        {"zero length", 0, [](IMediaSample*) {}, ByteBuilder().Properties(0, 0).Untimed(0, {})},
    };
    NameFile();
    Start();
    // The type record comes from Run itself, ahead of any sample.
    Bytes expected = Header(type);
    for (const Case& c : cases) {
        // Released at the end of each pass, which returns its buffer; seven cases could not
        // otherwise share two buffers.
        ComRef<IMediaSample> sample = Buffer(c.length);
        c.prepare(sample.get());
        EXPECT_EQ(out->Send(sample.get()), S_OK) << c.what;
        expected.insert(expected.end(), c.group.begin(), c.group.end());
        // Compares the whole file after every Send, so a sample must be readable from disk by the
        // time Send returns, and nothing written earlier may change.
        EXPECT_EQ(File(), expected) << c.what;
    }
    // The changed type became the connection's.
    AM_MEDIA_TYPE now{};
    ASSERT_EQ(input->ConnectionMediaType(&now), S_OK);
    EXPECT_EQ(now.majortype, framework::testing::MEDIATYPE_TestB);
    // Frees the format block that ConnectionMediaType allocated for the caller.
    framework::ClearMediaType(now);

    // A sample without IMediaSample2 has no properties record.
    FakeSample plain(4);
    // A negative start time checks that times are stored as signed 64-bit values.
    plain.hasTime = true, plain.start = -1, plain.stop = 1, plain.sync = true;
    std::memset(plain.data(), 0xEE, 4);
    // Goes straight to the input pin, as this sample lives on the stack and not in the source's
    // allocator.
    EXPECT_EQ(memInput->Receive(&plain), S_OK);
    const Bytes tail = ByteBuilder().Timed(-1, 1, 1, Bytes(4, 0xEE));
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(File(), expected);
}

TEST_F(SerialToFileTest, EveryRunAppendsAHeaderAndRefusedSamplesAreNotWritten)
{
    NameFile();
    Start();
    EXPECT_EQ(out->Send(Buffer(2).get()), S_OK);
    Stop();
    FakeSample late(3);
    // A stopped filter refuses the sample, and its three bytes must be absent from the comparison
    // at the end.
    EXPECT_EQ(memInput->Receive(&late), VFW_E_WRONG_STATE);
    // Runs again without naming the file anew, so the second header must follow the first run's
    // data and not replace it.
    ASSERT_EQ(filter->Run(0), S_OK);
    ASSERT_EQ(source->Run(0), S_OK);
    EXPECT_EQ(out->Send(Buffer(1).get()), S_OK);
    const Bytes group1 = ByteBuilder().Properties(0, 0).Untimed(0, Data(2));
    const Bytes group2 = ByteBuilder().Properties(0, 0).Untimed(0, Data(1));
    // 189 bytes: 78 + 17 for the first run and 78 + 16 for the second. Take is needed because
    // vector's comparison does not convert a builder.
    EXPECT_EQ(File(), ByteBuilder().Raw(Header(type)).Raw(group1).Raw(Header(type)).Raw(group2).Take());
}

TEST_F(SerialToFileTest, EndOfStreamCompletesAndLeavesTheFileOpen)
{
    NameFile();
    Start();
    EXPECT_EQ(input->EndOfStream(), S_OK);
    EXPECT_EQ(graph.CountEvents(EC_COMPLETE), 1);
    // The end of the stream changes no state: a sample sent afterwards is still accepted and
    // stored.
    EXPECT_EQ(out->Send(Buffer(1).get()), S_OK);
    // 78 for the header, 9 for the properties record, 6 for the sample's fixed part and 1 byte of
    // data: 94.
    EXPECT_EQ(File().size(), Header(type).size() + 9 + 6 + 1);
}

TEST_F(SerialToFileTest, WithoutAFileItStreamsAndWritesNothing)
{
    // The directory does not exist and must not be created. The failed call leaves the filter
    // without a file, yet it still connects, runs and accepts samples.
    EXPECT_EQ(fileSink->SetFileName(dir.WidePath("missing/out.stream").c_str(), nullptr),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    Start();
    EXPECT_EQ(out->Send(Buffer(8).get()), S_OK);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("missing")));
}

TEST_F(SerialToFileTest, FileSinkAndMiscFlags)
{
    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE mt;
    // Filled with a pattern so that the memcmp below proves every byte was written, including
    // fields that should be zero.
    std::memset(&mt, 0x55, sizeof mt);
    ASSERT_EQ(fileSink->GetCurFile(&name, &mt), S_OK);
    // Before any file is named, the result is an allocated empty string, which the caller frees
    // like any other.
    EXPECT_EQ(std::u16string(name), u"");
    CoTaskMemFree(name);
    AM_MEDIA_TYPE expected{};
    expected.majortype = MEDIATYPE_Stream;
    EXPECT_EQ(std::memcmp(&mt, &expected, sizeof mt), 0);
    // The name pointer is required, while the media type may be null, as the later call shows.
    EXPECT_EQ(fileSink->GetCurFile(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(fileSink->SetFileName(nullptr, nullptr), E_POINTER);

    NameFile();
    ASSERT_EQ(fileSink->GetCurFile(&name, nullptr), S_OK);
    EXPECT_EQ(std::u16string(name), dir.WidePath("out.stream"));
    CoTaskMemFree(name);
    // Created at once, and truncated by a second name of the same file.
    libs_test::WriteBytes(dir.Path("out.stream"), {1, 2, 3});
    // Confirms there is something to cut off; the file was empty before, so the truncation would
    // otherwise prove nothing.
    EXPECT_EQ(File().size(), 3u);
    NameFile();
    EXPECT_EQ(File().size(), 0u);

    ComRef<IAMFilterMiscFlags> flags;
    ASSERT_EQ(filter->QueryInterface(IID_IAMFilterMiscFlags, flags.OutVoid()), S_OK);
    // The filter has no output pin to pass data on, and this flag is how it tells the graph to
    // expect its EC_COMPLETE.
    EXPECT_EQ(flags->GetMiscFlags(), AM_FILTER_MISC_FLAGS_IS_RENDERER);
}

}  // namespace
}  // namespace serialize
