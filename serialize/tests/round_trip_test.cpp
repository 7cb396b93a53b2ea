// "Serial from file" -> "Tarn Monitor" -> "Serial to File" in the platform's
// filter graph manager, with both modules registered in a fresh hive and
// their filters made through COM: a second trip writes the same bytes as the
// first, the monitor logs the trip, Stop and Run play the file again, and
// nothing is left once the graph is gone.
#include <gtest/gtest.h>

#include <algorithm>

#include <framework/com_ref.h>
#include <platform/kernel.h>

#include "memory_stream.h"
#include "monitor_filter.h"
#include "serial_from_file_filter.h"
#include "serial_to_file_filter.h"
#include "test_support.h"

namespace serialize {
namespace {

using framework::ComRef;
using testing::ByteBuilder;
using testing::Bytes;

constexpr ALLOCATOR_PROPERTIES kProps{4, 4096, 1, 0};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Video/RGB565 176x144 15fps, in a VIDEOINFOHEADER.
Bytes VideoFormat()
{
    VIDEOINFOHEADER vih{};
    vih.AvgTimePerFrame = 666666;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = 176;
    vih.bmiHeader.biHeight = 144;
    vih.bmiHeader.biBitCount = 16;
    const auto* p = reinterpret_cast<const unsigned char*>(&vih);
    return Bytes(p, p + sizeof vih);
}

// A stream as a foreign writer might have made it: no properties records
// on most samples, a type change, a sample too big for its buffer.
Bytes OriginalFile()
{
    return ByteBuilder()
        .Type(MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, VideoFormat(), kProps)
        .Timed(0, 666666, 1, Text("first"))
        .Untimed(0, Text("untimed"))
        .Properties(AM_SAMPLE_TIMEDISCONTINUITY, 0x1234)
        .Timed(666666, 1333332, 2, Bytes(4096, 0x11))
        .Type(MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, VideoFormat(), kProps)
        .Untimed(1, {})
        .Untimed(0, Bytes(5000, 0x22))   // larger than the buffers: not delivered
        .Timed(-10, -5, 0, Text("last"));
}

class RoundTripTest : public ::testing::Test {
protected:
    struct Pipeline {
        ComRef<IGraphBuilder> graph;
        ComRef<IMediaControl> control;
        ComRef<IMediaEvent> events;
        ComRef<IBaseFilter> source, monitor, sink;
    };

    void SetUp() override
    {
        ASSERT_EQ(libs_test::CallModuleExport(u"serialize.dll", u"DllRegisterServer"), S_OK);
        ASSERT_EQ(libs_test::CallModuleExport(u"monitor.dll", u"DllRegisterServer"), S_OK);
    }

    template <class T>
    static ComRef<T> Create(REFCLSID clsid, REFIID iid)
    {
        ComRef<T> made;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, made.OutVoid()), S_OK);
        return made;
    }
    static ComRef<IPin> Pin(IBaseFilter* filter, const char16_t* id)
    {
        ComRef<IPin> pin;
        EXPECT_EQ(filter->FindPin(id, pin.Out()), S_OK);
        return pin;
    }

    // The three filters, named and connected; the monitor logs to logName
    // ("" for no log).
    Pipeline Build(const std::string& in, const std::string& out, const std::string& logName)
    {
        Pipeline p;
        p.graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
        p.graph->QueryInterface(IID_IMediaControl, p.control.OutVoid());
        p.graph->QueryInterface(IID_IMediaEvent, p.events.OutVoid());
        p.source = Create<IBaseFilter>(CLSID_SerialFromFile, IID_IBaseFilter);
        p.monitor = Create<IBaseFilter>(monitor::CLSID_TarnMonitor, IID_IBaseFilter);
        p.sink = Create<IBaseFilter>(CLSID_SerialToFile, IID_IBaseFilter);
        ComRef<IFileSourceFilter> load;
        p.source->QueryInterface(IID_IFileSourceFilter, load.OutVoid());
        EXPECT_EQ(load->Load(dir.WidePath(in).c_str(), nullptr), S_OK);
        ComRef<IFileSinkFilter> save, log;
        p.sink->QueryInterface(IID_IFileSinkFilter, save.OutVoid());
        EXPECT_EQ(save->SetFileName(dir.WidePath(out).c_str(), nullptr), S_OK);
        if (!logName.empty()) {
            p.monitor->QueryInterface(IID_IFileSinkFilter, log.OutVoid());
            EXPECT_EQ(log->SetFileName(dir.WidePath(logName).c_str(), nullptr), S_OK);
        }
        EXPECT_EQ(p.graph->AddFilter(p.source.get(), u"source"), S_OK);
        EXPECT_EQ(p.graph->AddFilter(p.monitor.get(), u"monitor"), S_OK);
        EXPECT_EQ(p.graph->AddFilter(p.sink.get(), u"sink"), S_OK);
        EXPECT_EQ(p.graph->ConnectDirect(Pin(p.source.get(), u"Output").get(), Pin(p.monitor.get(), u"In").get(),
                                         nullptr),
                  S_OK);
        EXPECT_EQ(p.graph->ConnectDirect(Pin(p.monitor.get(), u"Out").get(), Pin(p.sink.get(), u"Input").get(),
                                         nullptr),
                  S_OK);
        return p;
    }
    static void PlayToEnd(Pipeline& p)
    {
        ASSERT_EQ(p.control->Run(), S_OK);
        LONG code = 0;
        ASSERT_EQ(p.events->WaitForCompletion(10000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
    }
    // Runs in -> out once and lets the graph go.
    void Trip(const std::string& in, const std::string& out, const std::string& log = "")
    {
        Pipeline p = Build(in, out, log);
        PlayToEnd(p);
        EXPECT_EQ(p.control->Stop(), S_OK);
    }
    Bytes File(const std::string& name) { return libs_test::ReadBytes(dir.Path(name)); }

    libs_test::TempDir dir;
    libs_test::HiveScope hive{dir};
    libs_test::ComScope com;
};

TEST_F(RoundTripTest, ASecondTripWritesTheFileTheFirstTripWrote)
{
    libs_test::WriteBytes(dir.Path("original.stream"), OriginalFile());
    Trip("original.stream", "first.stream");
    Trip("first.stream", "second.stream");
    const Bytes first = File("first.stream");
    EXPECT_GT(first.size(), 4096u + 75u);
    EXPECT_EQ(File("second.stream"), first);
}

TEST_F(RoundTripTest, TheMonitorLogsNegotiationRunAndEverySampleInOrder)
{
    libs_test::WriteBytes(dir.Path("original.stream"), OriginalFile());
    Pipeline p = Build("original.stream", "out.stream", "monitor.log");
    PlayToEnd(p);
    OAFilterState state = -1;
    EXPECT_EQ(p.control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    EXPECT_EQ(p.control->Stop(), S_OK);

    const std::vector<std::u16string> log = libs_test::Texts(libs_test::ReadLogLines(dir.Path("monitor.log")));
    ASSERT_FALSE(log.empty());
    const std::u16string id = log.front().substr(0, log.front().find(u' '));
    EXPECT_EQ(id.find_first_not_of(u"0123456789abcdef"), std::u16string::npos) << "id " << std::string(id.begin(), id.end());
    EXPECT_NE(id.front(), u'0');

    // Negotiation first; then the samples in file order, with the Run line
    // among them (the reader thread plays from Pause on, so samples may be
    // logged before the graph runs), and state queries whenever they come.
    const std::u16string video = u"Video/RGB565 176x144 15fps";
    std::vector<std::u16string> streaming;
    bool negotiating = true, inputSet = false, outputSet = false, queried = false;
    int runs = 0;
    for (const std::u16string& line : log) {
        if (line.starts_with(u"GetState ")) {
            EXPECT_TRUE(line == u"GetState 0" || line == u"GetState 1" || line == u"GetState 2");
            queried |= line == u"GetState 2";
            continue;
        }
        if (line.starts_with(u"Filter ")) continue;
        ASSERT_TRUE(line.starts_with(id + u" "));
        const std::u16string event = line.substr(id.size());
        negotiating = negotiating && (event.starts_with(u" CheckInputType: ") || event.starts_with(u" SetType ("));
        if (negotiating) {
            inputSet |= event == u" SetType (input):" + video;
            outputSet |= inputSet && event == u" SetType (output):" + video;
            EXPECT_TRUE(event == u" CheckInputType: " + video || event.starts_with(u" SetType ("));
        } else if (event == u" Run") {
            ++runs;
        } else {
            streaming.push_back(event);
        }
    }
    EXPECT_TRUE(inputSet);
    EXPECT_TRUE(outputSet);
    EXPECT_TRUE(queried);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(streaming, (std::vector<std::u16string>{
                             u" Sample 5 bytesD time 0 to 666666",
                             u" Sample 7 bytes untimed",
                             u" Sample 4096 bytesD time 666666 to 1333332",
                             u" CheckInputType: " + video,   // the type change of the next sample
                             u" Sample 0 bytes untimed",
                             u" Sample 4 bytes time -10 to -5",
                         }));
}

TEST_F(RoundTripTest, StopAndRunAgainPlaysTheFileAgainFromItsStart)
{
    libs_test::WriteBytes(dir.Path("original.stream"), OriginalFile());
    Trip("original.stream", "once.stream");
    Pipeline p = Build("original.stream", "twice.stream", "");
    PlayToEnd(p);
    EXPECT_EQ(p.control->Stop(), S_OK);
    PlayToEnd(p);
    EXPECT_EQ(p.control->Stop(), S_OK);
    Bytes once = File("once.stream");
    Bytes twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(File("twice.stream"), twice);
}

TEST_F(RoundTripTest, StopInTheMiddleReturnsAndTheGraphLeavesNothingBehind)
{
    ByteBuilder big;
    big.Type(MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, VideoFormat(), kProps);
    for (int i = 0; i < 20000; ++i) big.Timed(i * 10, i * 10 + 10, 1, Bytes(4096, static_cast<unsigned char>(i)));
    libs_test::WriteBytes(dir.Path("big.stream"), big);
    Trip("big.stream", "warm-up.stream");   // loads the modules and the platform's lazy state once
    CoFreeUnusedLibraries();
    const DWORD threads = PlatformThreadCount();
    const DWORD handles = PlatformKernelHandleCount();
    const long blocks = PlatformTaskMemBlockCount();
    {
        Pipeline p = Build("big.stream", "out.stream", "monitor.log");
        ASSERT_EQ(p.control->Run(), S_OK);
        EXPECT_EQ(p.control->Stop(), S_OK);   // at once, while the reader is still at work
    }
    CoFreeUnusedLibraries();
    EXPECT_EQ(PlatformThreadCount(), threads);
    EXPECT_EQ(PlatformKernelHandleCount(), handles);
    EXPECT_EQ(PlatformTaskMemBlockCount(), blocks);
}

}  // namespace
}  // namespace serialize
