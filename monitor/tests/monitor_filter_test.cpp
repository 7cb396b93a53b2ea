// MonitorFilter between a scripted source and sink of the framework's tests:
// what it logs for negotiation, running, samples and quality messages, that it
// passes every sample on unchanged, and its IFileSinkFilter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <framework/com_ref.h>
#include <framework/module_state.h>

#include "fake_graph.h"
#include "monitor_filter.h"
#include "test_filter.h"
#include "test_support.h"

namespace monitor {
namespace {

using framework::ComRef;
using framework::testing::FakeGraph;
using framework::testing::TestFilter;
using framework::testing::TestInputPin;
using framework::testing::TestOutputPin;
using libs_test::ReadLogLines;
using libs_test::TempDir;
using libs_test::Texts;

// Video/RGB565 176x144 15fps.
struct Rgb565Type {
    // mt.pbFormat points at vih in the same object, so a copy of this struct would still point
    // into the one it was copied from.
    VIDEOINFOHEADER vih{};
    AM_MEDIA_TYPE mt{};
    Rgb565Type()
    {
        // In units of 100 ns: 10,000,000 / 666,666 is about 15 frames a second, the "15fps" the
        // log lines are expected to show.
        vih.AvgTimePerFrame = 666666;
        vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih.bmiHeader.biWidth = 176;
        vih.bmiHeader.biHeight = 144;
        vih.bmiHeader.biPlanes = 1;
        vih.bmiHeader.biBitCount = 16;
        mt.majortype = MEDIATYPE_Video;
        mt.subtype = MEDIASUBTYPE_RGB565;
        mt.bFixedSizeSamples = TRUE;
        // 16 bits are 2 bytes a pixel, so a whole frame is 50688 bytes. The tests send far shorter
        // samples; the monitor only has to pass them on.
        mt.lSampleSize = 176 * 144 * 2;
        mt.formattype = FORMAT_VideoInfo;
        mt.cbFormat = sizeof vih;
        mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
    }
};

// Gives the address in lower-case hex without prefix or leading zeros, the form of the instance id
// that starts most of the monitor's log lines. A 64-bit address needs at most 16 digits and a
// terminator, so 24 chars are enough.
std::u16string Hex(const void* p)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return libs_test::Wide(text);
}

// Builds source, monitor and sink for each test but leaves connecting, running and naming the log
// to the test, because the order of those calls decides which lines are logged. TearDown takes the
// chain apart and checks that no object or task memory block is left over.
class MonitorPipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        out = source->AddOutput(u"Out");
        out->types.offered = {type.mt};
        // Four buffers of 8192 bytes, alignment 1, no prefix. This limits the length a test may
        // pass to Send.
        out->wanted = ALLOCATOR_PROPERTIES{4, 8192, 1, 0};
        in = sink->AddInput(u"In");
        HRESULT hr = S_OK;
        framework::ComObjectBase* made = MonitorFilter::Create(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(made->InnerQueryInterface(IID_IBaseFilter, monitor.OutVoid()), S_OK);
        // A plain pointer without a reference of its own; the monitor member keeps the object
        // alive. Tests use it for the address that appears in the log.
        monitorObject = static_cast<MonitorFilter*>(made);
        ASSERT_EQ(monitor->QueryInterface(IID_IFileSinkFilter, fileSink.OutVoid()), S_OK);
        ASSERT_EQ(monitor->FindPin(u"In", monitorIn.Out()), S_OK);
        ASSERT_EQ(monitor->FindPin(u"Out", monitorOut.Out()), S_OK);
        graph.AddFilter(source.ref.get(), u"source");
        graph.AddFilter(monitor.get(), u"monitor");
        graph.AddFilter(sink.ref.get(), u"sink");
    }
    void TearDown() override
    {
        // Stops in the same order as Run starts, sink first, so nothing upstream is still running
        // into a filter that has yet to be stopped.
        sink->Stop();
        monitor->Stop();
        source->Stop();
        // Each connection has two ends and both must let go: out with monitorIn, then monitorOut
        // with in. An end left connected would keep a reference to its peer and upset the counts
        // below.
        out->Disconnect();
        monitorIn->Disconnect();
        monitorOut->Disconnect();
        in->Disconnect();
        for (IBaseFilter* f : {source.ref.get(), monitor.get(), sink.ref.get()}) graph.RemoveFilter(f);
        // Every reference the fixture holds has to go before the counts are compared; waiting for
        // the member destructors would be too late.
        monitorIn.Reset();
        monitorOut.Reset();
        fileSink.Reset();
        monitor.Reset();
        source.ref.Reset();
        sink.ref.Reset();
        EXPECT_EQ(framework::LiveObjectCount(), objects);
        EXPECT_EQ(PlatformTaskMemBlockCount(), blocks);
    }

    // Call this before Connect when a test wants the negotiation lines; a name set later misses
    // them.
    void SetLog() { ASSERT_EQ(fileSink->SetFileName(dir.WidePath("monitor.log").c_str(), nullptr), S_OK); }
    void Connect()
    {
        ASSERT_EQ(graph.ConnectDirect(out->AsPin(), monitorIn.get(), nullptr), S_OK);
        ASSERT_EQ(graph.ConnectDirect(monitorOut.get(), in->AsPin(), nullptr), S_OK);
    }
    // Starts downstream first, so that the sink and the monitor already accept samples when the
    // source starts.
    void Run()
    {
        ASSERT_EQ(sink->Run(0), S_OK);
        ASSERT_EQ(monitor->Run(0), S_OK);
        ASSERT_EQ(source->Run(0), S_OK);
    }
    // Sends length bytes; times: 0 none, 1 start only, 2 both.
    BYTE* Send(LONG length, int times, REFERENCE_TIME start = 0, REFERENCE_TIME stop = 0, bool discontinuity = false)
    {
        ComRef<IMediaSample> sample;
        EXPECT_EQ(out->GetOutputBuffer(sample.Out(), nullptr, nullptr, 0), S_OK);
        // EXPECT lets the function go on after a failure, and ASSERT cannot be used where a value
        // is returned, so a missing buffer needs this explicit exit.
        if (!sample) return nullptr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The length is not checked against the buffer, so it must not exceed the size the
        // allocator was asked for.
        std::memset(data, 0x5A, static_cast<size_t>(length));
        sample->SetActualDataLength(length);
        if (times) sample->SetTime(&start, times == 2 ? &stop : nullptr);
        if (discontinuity) sample->SetDiscontinuity(TRUE);
        EXPECT_EQ(out->Send(sample.get()), S_OK);
        // The sample reference ends here, so the address serves mainly to compare with the buffer
        // the sink received.
        return data;
    }
    // Reads the log while the monitor still exists, so lines must reach the file without waiting
    // for the filter to be destroyed.
    std::vector<std::u16string> Log() { return Texts(ReadLogLines(dir.Path("monitor.log"))); }

    libs_test::ComScope com;
    TempDir dir;
    // Members are initialised in order of declaration. Both counts must stay above the source and
    // sink, or the baseline would include the objects that TearDown expects to be gone.
    LONG objects = framework::LiveObjectCount();
    long blocks = PlatformTaskMemBlockCount();
    Rgb565Type type;
    FakeGraph graph;
    TestFilter::Made source = TestFilter::Make();
    TestFilter::Made sink = TestFilter::Make();
    TestOutputPin* out = nullptr;
    TestInputPin* in = nullptr;
    ComRef<IBaseFilter> monitor;
    MonitorFilter* monitorObject = nullptr;
    ComRef<IFileSinkFilter> fileSink;
    ComRef<IPin> monitorIn, monitorOut;
};

TEST_F(MonitorPipelineTest, LogsNegotiationThenRunThenEverySampleAndQualityMessage)
{
    SetLog();
    Connect();
    Run();
    Send(188, 0);
    Send(4096, 2, 0, 666666);
    Send(4096, 2, 666666, 1333332, true);
    Send(100, 1, 5);   // a start time alone is "untimed"
    ComRef<IQualityControl> quality;
    ASSERT_EQ(monitorOut->QueryInterface(IID_IQualityControl, quality.OutVoid()), S_OK);
    // Late is in 100 ns units and is logged in whole milliseconds, cut toward zero: 35000 / 10000
    // = 3.5 gives 3, and -35000 gives -3, not -4.
    EXPECT_EQ(quality->Notify(sink.ref.get(), Quality{Famine, 900, 35000, 0}), S_OK);
    EXPECT_EQ(quality->Notify(sink.ref.get(), Quality{Flood, 1100, -35000, 0}), S_OK);
    EXPECT_EQ(out->qualities.size(), 2u);   // both passed upstream
    FILTER_STATE state;
    EXPECT_EQ(monitor->GetState(INFINITE, &state), S_OK);
    EXPECT_EQ(state, State_Running);

    const std::u16string id = Hex(monitorObject);
    const std::u16string described = u"Video/RGB565 176x144 15fps";
    const std::vector<std::u16string> log = Log();
    // Gives the index of the first equal line, or log.size() if there is none. Once run is known
    // to be below the size, the chain check < input < output < run also proves that the other
    // three lines exist.
    auto at = [&](const std::u16string& text) { return std::find(log.begin(), log.end(), text) - log.begin(); };
    const auto check = at(id + u" CheckInputType: " + described);
    const auto input = at(id + u" SetType (input):" + described);
    const auto output = at(id + u" SetType (output):" + described);
    const auto run = at(id + u" Run");
    ASSERT_LT(run, static_cast<long>(log.size()));
    EXPECT_LT(check, input);
    EXPECT_LT(input, output);
    EXPECT_LT(output, run);
    for (long i = 0; i < run; ++i)   // before Run only negotiation lines
        EXPECT_TRUE(log[i].starts_with(id + u" CheckInputType: ") || log[i].starts_with(id + u" SetType ")) << i;

    // From Run onward the log must match exactly, so an extra line fails as well as a missing one.
    // The D after "bytes" marks the discontinuity, and the final 2 is State_Running from the
    // GetState call above.
    const std::vector<std::u16string> streaming(log.begin() + run, log.end());
    EXPECT_EQ(streaming, (std::vector<std::u16string>{
                             id + u" Run",
                             id + u" Sample 188 bytes untimed",
                             id + u" Sample 4096 bytes time 0 to 666666",
                             id + u" Sample 4096 bytesD time 666666 to 1333332",
                             id + u" Sample 100 bytes untimed",
                             id + u" Late: 3 ms",
                             id + u" Late: -3 ms",
                             u"GetState 2",
                         }));
}

TEST_F(MonitorPipelineTest, SamplesPassUnchangedInTheirOwnBuffersWithoutALog)
{
    Connect();
    Run();
    BYTE* first = Send(1000, 2, 10, 20);
    // An empty sample without times must still reach the sink rather than be dropped.
    BYTE* second = Send(0, 0);
    const auto seen = in->seen();
    ASSERT_EQ(seen.samples, 2);
    EXPECT_EQ(seen.buffers, (std::vector<BYTE*>{first, second}));   // no copy on the way
    EXPECT_EQ(seen.properties[0].lActual, 1000);
    EXPECT_EQ(seen.properties[0].tStart, 10);
    EXPECT_EQ(first[999], 0x5A);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("monitor.log")));
}

TEST_F(MonitorPipelineTest, ANameGivenAfterConnectingMissesTheConnectionLines)
{
    Connect();
    SetLog();
    Run();
    // Lines recorded while there was no name are not kept and written later; only Run follows the
    // naming.
    EXPECT_EQ(Log(), std::vector<std::u16string>{Hex(monitorObject) + u" Run"});
}

TEST_F(MonitorPipelineTest, FileSinkInterface)
{
    EXPECT_EQ(fileSink->SetFileName(nullptr, nullptr), E_POINTER);
    // The folder does not exist, yet the call succeeds: setting a name does not report whether the
    // log can be opened.
    EXPECT_EQ(fileSink->SetFileName(dir.WidePath("no/such/folder.log").c_str(), nullptr), S_OK);
    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(fileSink->GetCurFile(&name, &mt), S_OK);
    EXPECT_EQ(std::u16string(name), dir.WidePath("no/such/folder.log"));
    EXPECT_EQ(mt.majortype, MEDIATYPE_Stream);
    // The name is returned in task memory that the caller owns; without this the block count in
    // TearDown would not match.
    CoTaskMemFree(name);
    EXPECT_EQ(fileSink->GetCurFile(nullptr, nullptr), E_POINTER);
}

TEST(MonitorFilterTest, AnswersItsStateAtOnceAndOffersNoOutputTypeOfItsOwn)
{
    libs_test::ComScope com;
    HRESULT hr = S_OK;
    ComRef<IBaseFilter> filter;
    ASSERT_EQ(MonitorFilter::Create(nullptr, &hr)->InnerQueryInterface(IID_IBaseFilter, filter.OutVoid()), S_OK);
    // Starts with a different value, so that State_Stopped below proves GetState wrote it.
    FILTER_STATE state = State_Running;
    EXPECT_EQ(filter->GetState(0, nullptr), E_POINTER);
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    ComRef<IUnknown> unknown;
    EXPECT_EQ(filter->QueryInterface(IID_IAMFilterMiscFlags, unknown.OutVoid()), E_NOINTERFACE);
    CLSID clsid{};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TarnMonitor);
}

}  // namespace
}  // namespace monitor
