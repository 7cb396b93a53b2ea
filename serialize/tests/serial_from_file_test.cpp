// "Serial from file" playing into a scripted sink of the framework's tests:
// Load and its refusals, the connection it offers, what each played sample
// carries, replay after Stop, Stop while the reader thread waits for a
// buffer, and damaged files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <framework/com_ref.h>
#include <framework/module_state.h>
#include <platform/kernel.h>

#include "fake_graph.h"
#include "memory_stream.h"
#include "serial_from_file_filter.h"
#include "test_filter.h"
#include "test_support.h"
#include "test_types.h"
#include <wait_until.h>

namespace serialize {
namespace {

using framework::ComRef;
using framework::testing::FakeGraph;
using framework::testing::TestFilter;
using framework::testing::TestInputPin;
using testing::ByteBuilder;
using testing::Bytes;

// Writes small streams to a temporary file, loads them into the source filter and connects its
// output to the sink's input pin. Samples then arrive on the streaming thread, where Record copies
// what they carry into a list guarded by a mutex, and the test thread takes that list after the
// stream has ended and the filters have stopped. A test therefore loads, connects and runs in that
// order. The fixture notes object, memory, thread and handle counts before the filters exist and
// compares them once they are gone, so a test that keeps samples must release them before it ends.
constexpr ALLOCATOR_PROPERTIES kStored{3, 5000, 1, 0};
// An arbitrary two-byte block: the tests only check that it comes back unchanged through the
// connection.
const Bytes kFormat = {0xAA, 0xBB};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The leading type record, 77 bytes long: 75 fixed ones and the two of kFormat. It is not a
// playable file by itself; Load wants more after it.
Bytes Header()
{
    return ByteBuilder().Type(framework::testing::MEDIATYPE_TestA, framework::testing::MEDIASUBTYPE_Test1,
                              framework::testing::FORMAT_Test, kFormat, kStored);
}

// Polls until done() holds, or a minute has passed: generous, since a loaded
// machine is slow; a passing test never waits so long.
bool WaitFor(const std::function<bool()>& done) { return test_support::WaitUntil(done); }

// What the sink saw of one sample.
struct Played {
    // Copied out of the sample, because its buffer can be refilled once the sample is released.
    std::string data;
    bool timed;
    REFERENCE_TIME start, stop;
    bool sync, discontinuity;
    DWORD typeSpecificFlags;
    DWORD sampleFlags;
    GUID newSubtype;   // GUID_NULL without a type change
};

class SerialFromFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        in = sink->AddInput(u"In");
        // Runs on the source's streaming thread, not on the test's.
        in->onSample = [this](IMediaSample* sample) { return Record(sample); };
        graph.AddFilter(sink.ref.get(), u"sink");
        MakeSource();
    }
    void TearDown() override
    {
        // The source goes first, since dropping it stops both filters and breaks the connection.
        // The graph object outlives these checks, so the sink has to be taken out of it as well
        // before the last reference is reset.
        DropSource();
        in->Disconnect();
        graph.RemoveFilter(sink.ref.get());
        in = nullptr;
        sink.ref.Reset();
        // These match only if the test has let go of its samples, media types and strings; a
        // leftover sample or task-memory block shows up here, not in the test that made it.
        EXPECT_EQ(framework::LiveObjectCount(), objects);
        EXPECT_EQ(PlatformTaskMemBlockCount(), blocks);
        EXPECT_EQ(PlatformThreadCount(), threads);
        EXPECT_EQ(PlatformKernelHandleCount(), handles);
    }
    void MakeSource()
    {
        HRESULT hr = S_OK;
        ASSERT_EQ(SerialFromFileFilter::Create(nullptr, &hr)->InnerQueryInterface(IID_IBaseFilter, source.OutVoid()),
                  S_OK);
        ASSERT_EQ(source->QueryInterface(IID_IFileSourceFilter, fileSource.OutVoid()), S_OK);
        ASSERT_EQ(source->FindPin(u"Output", output.Out()), S_OK);
        graph.AddFilter(source.get(), u"source");
    }
    // Can be called with no source present, and is used both by TearDown and between the variants
    // of the damage test. Afterwards the sink is stopped and disconnected, ready for another
    // source.
    void DropSource()
    {
        if (!source) return;
        sink->Stop();
        source->Stop();
        // IPin::Disconnect breaks only its own side of a connection, so both pins are told.
        output->Disconnect();
        in->Disconnect();
        graph.RemoveFilter(source.get());
        // The pin and the file interface are references to the same filter, so it can only go away
        // once these are released along with the source itself.
        output.Reset();
        fileSource.Reset();
        source.Reset();
    }
    // Reuses one file name, so each call replaces the previous contents; tests that load
    // "in.stream" again by name get the bytes written last.
    HRESULT Load(const Bytes& file)
    {
        libs_test::WriteBytes(dir.Path("in.stream"), file);
        return fileSource->Load(dir.WidePath("in.stream").c_str(), nullptr);
    }
    HRESULT Connect() { return graph.ConnectDirect(output.get(), in->AsPin(), nullptr); }
    void Run()
    {
        // The sink starts first, so that it is already running when the source's thread begins to
        // deliver.
        ASSERT_EQ(sink->Run(0), S_OK);
        ASSERT_EQ(source->Run(0), S_OK);
    }
    void Stop()
    {
        sink->Stop();
        source->Stop();
    }
    // Runs until end of stream and returns what arrived on the way.
    std::vector<Played> PlayOnce()
    {
        // Read before Run, because a short stream may end before the wait begins. The counter
        // keeps growing over runs, so only an increase marks the end of this one.
        const int ends = in->seen().endOfStream;
        Run();
        EXPECT_TRUE(WaitFor([&] { return in->seen().endOfStream > ends; }));
        // Stops before taking the lock: Record needs the same lock, and holding it here could
        // leave Stop waiting for a thread that waits for the test.
        Stop();
        std::lock_guard<std::mutex> guard(lock);
        // Leaves the list empty, so that a second run returns only its own samples.
        return std::exchange(played, {});
    }

    HRESULT Record(IMediaSample* sample)
    {
        // Zeroed, so a sample without a type change keeps GUID_NULL as its subtype, and one
        // without IMediaSample2 reports no flags.
        Played p{};
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        p.data.assign(reinterpret_cast<char*>(data), static_cast<size_t>(sample->GetActualDataLength()));
        // Only S_OK counts as timed; GetTime also has a success code, VFW_S_NO_STOP_TIME, for a
        // sample that has just a start time.
        p.timed = sample->GetTime(&p.start, &p.stop) == S_OK;
        p.sync = sample->IsSyncPoint() == S_OK;
        p.discontinuity = sample->IsDiscontinuity() == S_OK;
        ComRef<IMediaSample2> sample2;
        AM_SAMPLE2_PROPERTIES props{};
        if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, sample2.OutVoid())))
            sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props));
        p.typeSpecificFlags = props.dwTypeSpecificFlags;
        p.sampleFlags = props.dwSampleFlags;
        AM_MEDIA_TYPE* type = nullptr;
        // Without a type change GetMediaType answers S_FALSE, which is a success code too, hence
        // the exact comparison.
        if (sample->GetMediaType(&type) == S_OK && type) p.newSubtype = type->subtype;
        framework::FreeAllocatedType(type);
        // Taken only now, after the calls into the sample, so the lock covers no more than the
        // shared lists.
        std::lock_guard<std::mutex> guard(lock);
        played.push_back(p);
        // The extra reference keeps the buffer from returning to the allocator. With the three
        // buffers of kStored, the reader runs out after three samples.
        if (hold) held.push_back(ComRef<IMediaSample>::Retain(sample));
        return S_OK;
    }

    // Members are built from top to bottom: the COM scope and the directory come before the counts
    // and so belong to the baseline, while the graph and the sink come after it.
    libs_test::ComScope com;
    libs_test::TempDir dir;
    LONG objects = framework::LiveObjectCount();
    long blocks = PlatformTaskMemBlockCount();
    DWORD threads = PlatformThreadCount();
    DWORD handles = PlatformKernelHandleCount();
    FakeGraph graph;
    TestFilter::Made sink = TestFilter::Make();
    TestInputPin* in = nullptr;
    ComRef<IBaseFilter> source;
    ComRef<IFileSourceFilter> fileSource;
    ComRef<IPin> output;
    std::mutex lock;   // guards what the streaming thread records
    std::vector<Played> played;
    // Set before Run, because the streaming thread reads it.
    bool hold = false;
    std::vector<ComRef<IMediaSample>> held;
};

TEST_F(SerialFromFileTest, LoadRefusesWhatItCannotPlay)
{
    EXPECT_EQ(fileSource->Load(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(fileSource->Load(dir.WidePath("missing.stream").c_str(), nullptr),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Load({}), E_INVALIDARG);
    // A header with nothing after it is refused, and so is one followed by a stray byte; the six
    // bytes of an empty untimed body are enough to be accepted.
    EXPECT_EQ(Load(Header()), E_INVALIDARG);
    EXPECT_EQ(Load(ByteBuilder().Raw(Header()).U8(0x00)), E_INVALIDARG);
    EXPECT_EQ(Connect(), VFW_E_NO_ACCEPTABLE_TYPES);   // nothing loaded, nothing offered
    EXPECT_EQ(Load(ByteBuilder().Raw(Header()).Untimed(0, {})), S_OK);

    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(fileSource->GetCurFile(&name, &mt), S_OK);
    EXPECT_EQ(std::u16string(name), dir.WidePath("in.stream"));
    EXPECT_EQ(mt.majortype, MEDIATYPE_Stream);
    // The caller owns the returned name, and TearDown compares the task-memory blocks.
    CoTaskMemFree(name);
}

TEST_F(SerialFromFileTest, ConnectsWithTheStoredTypeAndAllocatorProperties)
{
    ASSERT_EQ(Load(ByteBuilder().Raw(Header()).Untimed(0, {})), S_OK);
    ASSERT_EQ(Connect(), S_OK);
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(output->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(mt.subtype, framework::testing::MEDIASUBTYPE_Test1);
    ASSERT_EQ(mt.cbFormat, kFormat.size());
    EXPECT_EQ(Bytes(mt.pbFormat, mt.pbFormat + mt.cbFormat), kFormat);
    framework::ClearMediaType(mt);
    ALLOCATOR_PROPERTIES props{};
    ASSERT_NE(in->Allocator(), nullptr);
    ASSERT_EQ(in->Allocator()->GetProperties(&props), S_OK);
    EXPECT_EQ(props.cBuffers, kStored.cBuffers);
    EXPECT_EQ(props.cbBuffer, kStored.cbBuffer);

    AM_MEDIA_TYPE other = framework::testing::MakeType(framework::testing::MEDIATYPE_TestA,
                                                       framework::testing::MEDIASUBTYPE_Test2);
    // A connected output turns down a type that differs from the stored one, here in its subtype.
    EXPECT_EQ(output->QueryAccept(&other), S_FALSE);
    ComRef<IQualityControl> quality;
    ASSERT_EQ(output->QueryInterface(IID_IQualityControl, quality.OutVoid()), S_OK);
    EXPECT_EQ(quality->Notify(sink.ref.get(), Quality{}), E_NOTIMPL);
}

TEST_F(SerialFromFileTest, PlaysEverySampleAsStoredThenEndsAndPlaysAgainAfterStop)
{
    // Holds five bodies, of which four arrive: the "x" body has 5001 bytes against buffers of
    // 5000. The type and properties records describe the body that follows them, "three".
    ASSERT_EQ(Load(ByteBuilder()
                       .Raw(Header())
                       .Timed(100, 200, 1, Text("one"))
                       .Untimed(2, Text("two"))
                       .U8(0xF4)   // not a tag: skipped
                       .Type(framework::testing::MEDIATYPE_TestA, framework::testing::MEDIASUBTYPE_Test3,
                             framework::testing::FORMAT_Test, kFormat, kStored)
                       .Properties(AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_TIMEDISCONTINUITY | AM_SAMPLE_PREROLL, 0x77)
                       .Timed(300, 400, 0, Text("three"))
                       .Untimed(0, Text(std::string(kStored.cbBuffer + 1, 'x')))   // too big: not delivered
                       .Untimed(0, {})),
              S_OK);
    ASSERT_EQ(Connect(), S_OK);
    // The second pass must give the same results, which shows that playback restarts at the header
    // and carries no state over from the first.
    for (int run = 0; run < 2; ++run) {
        const std::vector<Played> got = PlayOnce();
        ASSERT_EQ(got.size(), 4u) << "run " << run;
        EXPECT_EQ(got[0].data, "one");
        EXPECT_TRUE(got[0].timed);
        EXPECT_EQ(got[0].start, 100);
        EXPECT_EQ(got[0].stop, 200);
        EXPECT_TRUE(got[0].sync);
        EXPECT_TRUE(got[0].discontinuity);   // the first after each start
        EXPECT_EQ(got[0].newSubtype, GUID_NULL);

        EXPECT_EQ(got[1].data, "two");
        EXPECT_FALSE(got[1].timed);
        EXPECT_FALSE(got[1].sync);
        // From bit 1 of the body's own flags, which are 2; bit 0 is clear, so it is no sync point.
        EXPECT_TRUE(got[1].discontinuity);

        EXPECT_EQ(got[2].data, "three");
        EXPECT_EQ(got[2].newSubtype, framework::testing::MEDIASUBTYPE_Test3);
        EXPECT_EQ(got[2].typeSpecificFlags, 0x77u);
        // The body's flags are 0 here, so the discontinuity comes from the properties record
        // before it.
        EXPECT_TRUE(got[2].discontinuity);
        EXPECT_TRUE(got[2].sampleFlags & AM_SAMPLE_TIMEDISCONTINUITY);
        EXPECT_FALSE(got[2].sampleFlags & AM_SAMPLE_PREROLL);   // only the two discontinuities come back
        EXPECT_EQ(got[2].start, 300);

        EXPECT_EQ(got[3].data, "");
        // The oversized body dropped just before leaves no mark on this sample.
        EXPECT_FALSE(got[3].discontinuity);
    }
    EXPECT_EQ(in->seen().endOfStream, 2);
}

TEST_F(SerialFromFileTest, LoadWhilePlayingIsRefused)
{
    ByteBuilder file;
    file.Raw(Header());
    // More samples than the three buffers, so the stream cannot finish while the sink holds on to
    // them, and the source is still playing when Load is called.
    for (int i = 0; i < 10; ++i) file.Untimed(0, Text("x"));
    ASSERT_EQ(Load(file), S_OK);
    ASSERT_EQ(Connect(), S_OK);
    hold = true;   // keeps the thread waiting for buffers
    Run();
    EXPECT_EQ(fileSource->Load(dir.WidePath("in.stream").c_str(), nullptr), VFW_E_NOT_STOPPED);
    Stop();
    // After Stop, when the streaming thread can no longer add to the list, which is why no lock is
    // needed.
    held.clear();
    EXPECT_EQ(fileSource->Load(dir.WidePath("in.stream").c_str(), nullptr), S_OK);
}

TEST_F(SerialFromFileTest, StopWhileTheReaderWaitsForABufferReturnsAndLeavesNothing)
{
    ByteBuilder file;
    file.Raw(Header());
    for (int i = 0; i < 50; ++i) file.Timed(i, i + 1, 0, Text("sample"));
    ASSERT_EQ(Load(file), S_OK);
    ASSERT_EQ(Connect(), S_OK);
    hold = true;
    Run();
    // Three samples held means that all the buffers are out, so the reader's next request for one
    // has to wait.
    ASSERT_TRUE(WaitFor([&] { return in->seen().samples == kStored.cBuffers; }));
    EXPECT_EQ(PlatformThreadCount(), threads + 1);   // the reader, blocked in GetBuffer

    // Called from another thread so that a Stop that hangs can be timed. The samples stay held
    // meanwhile: Stop has to wake the reader without a buffer coming free.
    auto stopped = std::async(std::launch::async, [&] { return source->Stop(); });
    if (stopped.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "Stop did not return while the reader waited for a buffer";
        // The future from std::async waits in its destructor, so returning from the test would
        // hang as well; ending the process at once avoids that.
        std::_Exit(1);
    }
    EXPECT_EQ(stopped.get(), S_OK);
    EXPECT_EQ(PlatformThreadCount(), threads);
    sink->Stop();
    held.clear();
    // TearDown checks that no thread, handle, object or task-memory block is left.
}

// Every prefix of a valid file, and the file with any one byte damaged,
// loads or is refused, plays what it can and ends, never crashes.
TEST_F(SerialFromFileTest, FilesCutShortOrDamagedAnywherePlayWhatTheyCan)
{
    // 195 bytes: 77 for the header, 9 for the properties, 25 for the timed body, 76 for the second
    // type and 8 for the untimed body. That makes 195 prefixes, from empty to one byte short, and
    // 195 damaged copies.
    const Bytes whole = ByteBuilder()
                            .Raw(Header())
                            .Properties(AM_SAMPLE_DATADISCONTINUITY, 1)
                            .Timed(1, 2, 3, Text("abc"))
                            .Type(framework::testing::MEDIATYPE_TestB, framework::testing::MEDIASUBTYPE_Test2,
                                  framework::testing::FORMAT_Test, {7}, kStored)
                            .Untimed(1, Text("de"));
    in->keepRecords = false;
    std::vector<Bytes> variants;
    for (size_t length = 0; length < whole.size(); ++length) variants.emplace_back(whole.begin(), whole.begin() + static_cast<long>(length));
    for (size_t at = 0; at < whole.size(); ++at) {
        Bytes damaged = whole;
        // Flips all eight bits, so the byte is certain to change: a tag of F0 becomes 0F.
        damaged[at] ^= 0xFF;
        variants.push_back(damaged);
    }
    for (const Bytes& file : variants) {
        // A new source for each variant, so that nothing from the previous file can affect this
        // one.
        DropSource();
        MakeSource();
        // A refusal at either step is a valid outcome; the next round or TearDown drops the
        // source.
        if (Load(file) != S_OK || Connect() != S_OK) continue;
        // Damaged allocator properties may still ask for more than an allocator commits.
        const int ends = in->seen().endOfStream;
        if (sink->Run(0) != S_OK || source->Run(0) != S_OK) {
            // The sink may already be running when the source fails to start, so both are stopped.
            Stop();
            continue;
        }
        EXPECT_TRUE(WaitFor([&] { return in->seen().endOfStream > ends; }));
        Stop();
        std::lock_guard<std::mutex> guard(lock);
        // The whole file has two bodies, and no variant may yield more. Taking the list also
        // empties it for the next variant.
        EXPECT_LE(std::exchange(played, {}).size(), 2u);
    }
}

}  // namespace
}  // namespace serialize
