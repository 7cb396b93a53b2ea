// Walks a fault over every task-memory, file and allocator call of two real
// graphs: the monitor-and-serialize round trip and RenderFile on a sample
// clip. After each run: no crash or hang, nothing left behind once the graph
// is released, only published failure codes, the data either complete and
// intact or a failure reported, and the hive still readable.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <framework/com_ref.h>
#include <platform/fault_injection.h>
#include <platform/kernel.h>

#include "fault_walk.h"
#include "monitor_filter.h"
#include "serial_from_file_filter.h"
#include "serial_to_file_filter.h"
#include "test_filter.h"
#include "test_support.h"
#include "test_types.h"

namespace faults {
namespace {

using framework::ComRef;
using framework::testing::TestFilter;

const char* const kModules[] = {"monitor.dll", "serialize.dll", "stockfilters.dll", nullptr};

// Runs per kind in the ordinary test run; CORVANE_FAULT_WALK=full makes every call fail in turn.
constexpr DWORD kBudget = 40;

// Large enough that the reader meets several reads and reads bodies straight into samples.
constexpr int kSamples = 8;
LONG SampleLength(int i) { return 9000 * (i + 1) + 37; }

template <class T>
ComRef<T> Query(IUnknown* from, REFIID iid)
{
    ComRef<T> to;
    if (from) from->QueryInterface(iid, to.OutVoid());
    return to;
}

template <class T>
bool Create(Outcome& run, REFCLSID clsid, REFIID iid, ComRef<T>& made, const char* what)
{
    return run.Step(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, made.OutVoid()), what);
}

ComRef<IPin> Pin(IBaseFilter* filter, const char16_t* id)
{
    ComRef<IPin> pin;
    filter->FindPin(id, pin.Out());
    return pin;
}

// Takes every queued event; an abort or a completion with a failure counts
// as a reported failure. True when the graph completed or aborted.
bool DrainEvents(IMediaEvent* events, Outcome& run, DWORD waitMs)
{
    bool ended = false;
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events->GetEvent(&code, &p1, &p2, ended ? 0 : waitMs) == S_OK) {
        if (code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED) {
            run.failureReported = true;
            run.failures.emplace_back("error event", HRESULT(p1));
            if (!IsPublishedFailure(HRESULT(p1))) run.Broken("an error event without a published failure code");
        }
        if (code == EC_COMPLETE) run.Step(HRESULT(p1), "the completion event");
        ended |= code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT;
        events->FreeEventParams(code, p1, p2);
    }
    return ended;
}

class FaultWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(libs_test::CallModuleExport(u"serialize.dll", u"DllRegisterServer"), S_OK);
        ASSERT_EQ(libs_test::CallModuleExport(u"monitor.dll", u"DllRegisterServer"), S_OK);
    }
    void TearDown() override { PlatformFaultOff(); }

    // The hive opens again and the filters' keys read back.
    void CheckHive(Outcome& run)
    {
        PlatformRegistryClose();
        for (const GUID* clsid : {&monitor::CLSID_TarnMonitor, &serialize::CLSID_SerialToFile,
                                  &serialize::CLSID_SerialFromFile}) {
            WCHAR text[40] = {};
            StringFromGUID2(*clsid, text, 40);
            if (libs_test::ClassesRootString(u"CLSID\\" + std::u16string(text)).empty() ||
                libs_test::ClassesRootString(u"CLSID\\" + std::u16string(text) + u"\\InprocServer32").empty())
                run.Broken("the hive lost the key of a registered filter");
        }
    }

    libs_test::TempDir dir;
    libs_test::HiveScope hive{dir};
    libs_test::ComScope com;
};

// --- The round trip ----------------------------------------------------------------------

// test source -> Tarn Monitor (log) -> Serial to File. The source sends
// kSamples samples from this thread, then end of stream.
void WriteLeg(Outcome& run, const std::u16string& out, const std::u16string& log)
{
    ComRef<IGraphBuilder> graph;
    if (!Create(run, CLSID_FilterGraph, IID_IGraphBuilder, graph, "CoCreateInstance(FilterGraph)")) return;
    auto control = Query<IMediaControl>(graph.get(), IID_IMediaControl);
    auto events = Query<IMediaEvent>(graph.get(), IID_IMediaEvent);
    ComRef<IBaseFilter> monitor, sink;
    if (!Create(run, monitor::CLSID_TarnMonitor, IID_IBaseFilter, monitor, "CoCreateInstance(Tarn Monitor)")) return;
    if (!Create(run, serialize::CLSID_SerialToFile, IID_IBaseFilter, sink, "CoCreateInstance(Serial to File)")) return;
    auto source = TestFilter::Make();
    auto* out_pin = source->AddOutput(u"Out");
    out_pin->types.offered = {framework::testing::MakeType(MEDIATYPE_Video, MEDIASUBTYPE_RGB565)};
    out_pin->wanted = {2, 80000, 1, 0};

    if (!run.Step(Query<IFileSinkFilter>(sink.get(), IID_IFileSinkFilter)->SetFileName(out.c_str(), nullptr),
                  "Serial to File SetFileName"))
        return;
    // The monitor's log is best effort: a name it cannot open leaves it without a log.
    if (!log.empty())
        run.Step(Query<IFileSinkFilter>(monitor.get(), IID_IFileSinkFilter)->SetFileName(log.c_str(), nullptr),
                 "Tarn Monitor SetFileName");
    if (!run.Step(graph->AddFilter(source.ref.get(), u"source"), "AddFilter(source)")) return;
    if (!run.Step(graph->AddFilter(monitor.get(), u"monitor"), "AddFilter(monitor)")) return;
    if (!run.Step(graph->AddFilter(sink.get(), u"sink"), "AddFilter(sink)")) return;
    if (!run.Step(graph->ConnectDirect(Pin(source.ref.get(), u"Out").get(), Pin(monitor.get(), u"In").get(), nullptr),
                  "ConnectDirect(source, monitor)"))
        return;
    if (!run.Step(graph->ConnectDirect(Pin(monitor.get(), u"Out").get(), Pin(sink.get(), u"Input").get(), nullptr),
                  "ConnectDirect(monitor, sink)"))
        return;
    if (!run.Step(control->Run(), "Run (writing)")) return;
    for (int i = 0; i < kSamples; ++i)
        if (!run.Step(out_pin->Deliver(SampleLength(i), BYTE(i + 1)), "Deliver")) break;
    run.Step(out_pin->SendEndOfStream(), "end of stream");
    if (!DrainEvents(events.get(), run, 10000)) run.Broken("the writing graph neither completed nor aborted");
    run.Step(control->Stop(), "Stop (writing)");
}

// Serial from file -> Tarn Monitor (log) -> a test sink that checks each
// sample: sample k of the written stream, whole, in order.
void ReadLeg(Outcome& run, const std::u16string& in, const std::u16string& log, int& delivered)
{
    ComRef<IGraphBuilder> graph;
    if (!Create(run, CLSID_FilterGraph, IID_IGraphBuilder, graph, "CoCreateInstance(FilterGraph)")) return;
    auto control = Query<IMediaControl>(graph.get(), IID_IMediaControl);
    auto events = Query<IMediaEvent>(graph.get(), IID_IMediaEvent);
    ComRef<IBaseFilter> source, monitor;
    if (!Create(run, serialize::CLSID_SerialFromFile, IID_IBaseFilter, source, "CoCreateInstance(Serial from file)"))
        return;
    if (!Create(run, monitor::CLSID_TarnMonitor, IID_IBaseFilter, monitor, "CoCreateInstance(Tarn Monitor)")) return;
    auto sink = TestFilter::Make();
    auto* in_pin = sink->AddInput(u"In");
    std::mutex lock;
    int next = 0;
    std::string wrong;
    in_pin->keepRecords = false;
    in_pin->onSample = [&](IMediaSample* sample) {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const LONG length = sample->GetActualDataLength();
        std::lock_guard guard(lock);
        // A lost sample may leave a gap; what arrives must be whole and in order.
        const int k = length > 0 && data ? data[0] - 1 : -1;
        bool whole = k >= next && k < kSamples && length == SampleLength(k);
        for (LONG b = 0; whole && b < length; ++b) whole = data[b] == BYTE(k + 1);
        if (!whole && wrong.empty()) wrong = "a sample arrived corrupted or out of order";
        next = whole ? k + 1 : next;
        ++delivered;
        return S_OK;
    };

    if (!run.Step(Query<IFileSourceFilter>(source.get(), IID_IFileSourceFilter)->Load(in.c_str(), nullptr),
                  "Serial from file Load"))
        return;
    if (!log.empty())
        run.Step(Query<IFileSinkFilter>(monitor.get(), IID_IFileSinkFilter)->SetFileName(log.c_str(), nullptr),
                 "Tarn Monitor SetFileName");
    if (!run.Step(graph->AddFilter(source.get(), u"source"), "AddFilter(source)")) return;
    if (!run.Step(graph->AddFilter(monitor.get(), u"monitor"), "AddFilter(monitor)")) return;
    if (!run.Step(graph->AddFilter(sink.ref.get(), u"sink"), "AddFilter(sink)")) return;
    if (!run.Step(graph->ConnectDirect(Pin(source.get(), u"Output").get(), Pin(monitor.get(), u"In").get(), nullptr),
                  "ConnectDirect(source, monitor)"))
        return;
    if (!run.Step(graph->ConnectDirect(Pin(monitor.get(), u"Out").get(), Pin(sink.ref.get(), u"In").get(), nullptr),
                  "ConnectDirect(monitor, sink)"))
        return;
    if (run.Step(control->Run(), "Run (reading)")) {
        // The test sink sends no completion: wait for its end of stream or the graph's error.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < deadline)
            ended = in_pin->seen().endOfStream > 0 || DrainEvents(events.get(), run, 5);
        DrainEvents(events.get(), run, 0);
        if (!ended) run.Broken("the reading graph neither ended its stream nor aborted");
    }
    run.Step(control->Stop(), "Stop (reading)");
    std::lock_guard guard(lock);
    if (!wrong.empty()) run.Broken(wrong);
}

TEST_F(FaultWalkTest, TheMonitorAndSerializeRoundTripSurvivesEveryFailingCall)
{
    // A warm-up trip loads the modules and the platform's lazy state once.
    auto trip = [this](bool check) {
        Outcome run;
        const Counters start = Counters::Now();
        {
            std::remove(dir.Path("trip.stream").c_str());
            WriteLeg(run, dir.WidePath("trip.stream"), dir.WidePath("write.log"));
            int delivered = 0;
            ReadLeg(run, dir.WidePath("trip.stream"), dir.WidePath("read.log"), delivered);
            if (!run.failureReported && delivered != kSamples)
                run.Broken(std::to_string(delivered) + " of " + std::to_string(kSamples) +
                           " samples came back and no step failed");
        }
        if (check) ExpectNothingLeft(start, kModules, run);
        CheckHive(run);
        return run;
    };
    Outcome warm = trip(false);
    ASSERT_TRUE(warm.broken.empty() && !warm.failureReported) << (warm.broken.empty() ? "" : warm.broken[0]);
    const WalkTotals totals = Walk("round trip", [&] { return trip(true); }, kBudget);
    EXPECT_GT(totals.calls[PLATFORM_FAULT_TASKMEM], 0u);
    EXPECT_GT(totals.calls[PLATFORM_FAULT_CREATEFILE], 0u);
    EXPECT_GT(totals.calls[PLATFORM_FAULT_WRITEFILE], 0u);
    EXPECT_GT(totals.calls[PLATFORM_FAULT_READFILE], 0u);
    EXPECT_GT(totals.calls[PLATFORM_FAULT_GETBUFFER], 0u);
}

// Failures the walk found, each pinned to its call: without the monitor's
// log the file calls of a trip are the serializers' own.
using Failures = std::vector<std::pair<std::string, HRESULT>>;

TEST_F(FaultWalkTest, AFailedWriteIsReportedAndTheFileKeepsTheSamplesBeforeIt)
{
    const HRESULT diskFull = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    Outcome written;
    PlatformFaultReset();
    // Call 1 is the type record written on Pause; the first sample comes with
    // its type (calls 2 to 4: type, heads, data), then heads and data of each
    // sample: call 8 is the data of the third, whose heads are out already.
    ASSERT_TRUE(PlatformFaultArm(PLATFORM_FAULT_MASK(PLATFORM_FAULT_WRITEFILE), 8));
    WriteLeg(written, dir.WidePath("cut.stream"), u"");
    PlatformFaultOff();
    EXPECT_TRUE(written.broken.empty()) << written.broken.front();
    EXPECT_EQ(written.failures, (Failures{{"Deliver", diskFull}, {"error event", diskFull},
                                          {"the completion event", diskFull}}));

    Outcome read;
    int delivered = 0;
    ReadLeg(read, dir.WidePath("cut.stream"), u"", delivered);
    EXPECT_TRUE(read.broken.empty()) << read.broken.front();
    EXPECT_FALSE(read.failureReported);
    EXPECT_EQ(delivered, 2);

    // A failed header write fails the run that would have written nothing else.
    Outcome header;
    PlatformFaultReset();
    ASSERT_TRUE(PlatformFaultArm(PLATFORM_FAULT_MASK(PLATFORM_FAULT_WRITEFILE), 1));
    WriteLeg(header, dir.WidePath("none.stream"), u"");
    PlatformFaultOff();
    ASSERT_FALSE(header.failures.empty());
    EXPECT_EQ(header.failures.front(), (std::pair<std::string, HRESULT>{"Run (writing)", diskFull}));
}

TEST_F(FaultWalkTest, APlaybackBufferThatCannotBeHadAbortsTheGraphInsteadOfStallingIt)
{
    Outcome clean;
    WriteLeg(clean, dir.WidePath("trip.stream"), u"");
    ASSERT_FALSE(clean.failureReported);
    Outcome read;
    int delivered = 0;
    PlatformFaultReset();
    ASSERT_TRUE(PlatformFaultArm(PLATFORM_FAULT_MASK(PLATFORM_FAULT_GETBUFFER), 3));
    ReadLeg(read, dir.WidePath("trip.stream"), u"", delivered);
    PlatformFaultOff();
    EXPECT_TRUE(read.broken.empty()) << read.broken.front();
    EXPECT_EQ(read.failures, (Failures{{"error event", E_OUTOFMEMORY}}));
    EXPECT_EQ(delivered, 2);
}

TEST_F(FaultWalkTest, AReadThatFailsIsReportedAsSuchNeverAsTheEndOfTheFile)
{
    const HRESULT readFault = HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    Outcome clean;
    WriteLeg(clean, dir.WidePath("trip.stream"), u"");
    ASSERT_FALSE(clean.failureReported);
    PlatformFaultReset();
    {
        Outcome read;
        int delivered = 0;
        ReadLeg(read, dir.WidePath("trip.stream"), u"", delivered);
    }
    const DWORD reads = PlatformFaultCallCount(PLATFORM_FAULT_READFILE);
    ASSERT_GT(reads, 3u);
    for (DWORD n = 1; n <= reads; ++n) {
        SCOPED_TRACE("read " + std::to_string(n));
        Outcome read;
        int delivered = 0;
        PlatformFaultReset();
        ASSERT_TRUE(PlatformFaultArm(PLATFORM_FAULT_MASK(PLATFORM_FAULT_READFILE), n));
        ReadLeg(read, dir.WidePath("trip.stream"), u"", delivered);
        PlatformFaultOff();
        EXPECT_TRUE(read.broken.empty()) << read.broken.front();
        // The load check's read fails Load; every later one aborts playback.
        ASSERT_EQ(read.failures.size(), 1u);
        EXPECT_EQ(read.failures[0].first, n == 1 ? "Serial from file Load" : "error event");
        EXPECT_EQ(read.failures[0].second, readFault);
    }
}

// --- RenderFile ----------------------------------------------------------------------------

TEST_F(FaultWalkTest, RenderFileOfAClipSurvivesEveryFailingCall)
{
    const char* media = std::getenv("CORVANE_MEDIA");
    ASSERT_NE(media, nullptr) << "CORVANE_MEDIA names the sample media folder";
    const std::u16string clip = libs_test::Wide(std::string(media) + "/clip.mp4");
    auto play = [&](bool check) {
        Outcome run;
        const Counters start = Counters::Now();
        {
            ComRef<IGraphBuilder> graph;
            if (Create(run, CLSID_FilterGraph, IID_IGraphBuilder, graph, "CoCreateInstance(FilterGraph)") &&
                run.Step(graph->RenderFile(clip.c_str(), nullptr), "RenderFile")) {
                auto control = Query<IMediaControl>(graph.get(), IID_IMediaControl);
                auto events = Query<IMediaEvent>(graph.get(), IID_IMediaEvent);
                // No clock: the renderers play as fast as they can, which keeps the walk short.
                if (auto filter = Query<IMediaFilter>(graph.get(), IID_IMediaFilter))
                    run.Step(filter->SetSyncSource(nullptr), "SetSyncSource(none)");
                if (run.Step(control->Run(), "Run")) {
                    LONG code = 0;
                    const HRESULT waited = events->WaitForCompletion(10000, &code);
                    if (waited == E_ABORT) run.Broken("the graph neither completed nor aborted");
                    else if (run.Step(waited, "WaitForCompletion") && code != EC_COMPLETE)
                        run.failureReported = true;   // aborted: the failure is the event's
                    DrainEvents(events.get(), run, 0);
                }
                run.Step(control->Stop(), "Stop");
            }
        }
        if (check) ExpectNothingLeft(start, kModules, run);
        CheckHive(run);
        return run;
    };
    Outcome warm = play(false);
    ASSERT_TRUE(warm.broken.empty() && !warm.failureReported) << (warm.broken.empty() ? "" : warm.broken[0]);
    // A run plays the clip at its own pace (over a second), so the ordinary walk is sparser here.
    const WalkTotals totals = Walk("RenderFile", [&] { return play(true); }, kBudget / 4);
    EXPECT_GT(totals.calls[PLATFORM_FAULT_TASKMEM], 0u);
    EXPECT_GT(totals.calls[PLATFORM_FAULT_GETBUFFER], 0u);
}

}  // namespace
}  // namespace faults
