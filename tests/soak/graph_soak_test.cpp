// A playing graph worked hard: the sample clip rendered by the platform's
// graph manager, "Tarn Monitor" (monitor.so) put between the splitter and the
// video decoder with its log in a temporary folder, then many short cycles of
// Run, Pause, Run, Stop with seeks to the start now and then. Counts and the
// heap must come back to where they were, and the log must show every run.
#include "soak_support.h"

#include <framework/com_ref.h>
#include <monitor_filter.h>
#include <platform/dshow.h>
#include <platform/registry.h>
#include <platform/winuser.h>

#include <filesystem>
#include <iterator>

namespace soak {
namespace {

using framework::ComRef;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The output pin of the graph named pin, or null.
ComRef<IPin> FindOutput(IGraphBuilder* graph, const char16_t* pin)
{
    ComRef<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Out()))) return {};
    ComRef<IBaseFilter> filter;
    while (filters->Next(1, filter.Out(), nullptr) == S_OK) {
        ComRef<IPin> found;
        PIN_DIRECTION direction{};
        if (filter->FindPin(pin, found.Out()) == S_OK && found->QueryDirection(&direction) == S_OK &&
            direction == PINDIR_OUTPUT)
            return found;
    }
    return {};
}

// Occurrences of word in a UTF-16LE file.
int CountInLog(const std::string& path, const std::string& word)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) text.push_back(bytes[i + 1] ? '?' : bytes[i]);
    int count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

class GraphSoak : public testing::Test {
protected:
    void SetUp() override
    {
        const char* clip = std::getenv("CORVANE_SOAK_CLIP");
        ASSERT_TRUE(clip && std::filesystem::exists(clip)) << "no sample clip (CORVANE_SOAK_CLIP)";
        clip_ = clip;
        char pattern[] = "/tmp/corvane-soak-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        setenv("CORVANE_REGISTRY", (folder_ + "/registry.db").c_str(), 1);
        PlatformRegistryClose();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        HMODULE module = LoadLibraryW(u"monitor.dll");
        ASSERT_NE(module, nullptr);
        auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(module, u"DllRegisterServer"));
        ASSERT_EQ(registerServer ? registerServer() : E_FAIL, S_OK);
        FreeLibrary(module);
    }
    void TearDown() override
    {
        CoUninitialize();
        PlatformRegistryClose();
        std::filesystem::remove_all(folder_);
    }

    // Reads and frees every queued event; false when one reports a failure.
    bool DrainEvents(IMediaEvent* events)
    {
        bool fine = true;
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            if (code == EC_ERRORABORT || code == EC_USERABORT) fine = false;
            events->FreeEventParams(code, p1, p2);
        }
        return fine;
    }

    // The video renderer's window belongs to this thread, which must handle
    // its messages as an application's would; unhandled, they pile up.
    static void Pump()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    std::string clip_, folder_;
};

TEST_F(GraphSoak, RunPauseStopCyclesThroughTheMonitorLeaveNothingBehind)
{
    const int cycles = Cycles();
    const int warmUp = WarmUpCycles(cycles);
    const std::string log = folder_ + "/monitor.log";
    const Counts before = Now();
    Counts start, end;
    MemoryTrend memory(cycles + 1);
    double seconds = 0;
    {
        ComRef<IGraphBuilder> graph;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.OutVoid()),
                  S_OK);
        ASSERT_EQ(graph->RenderFile(Wide(clip_).c_str(), nullptr), S_OK);

        // Splitter -> monitor -> video decoder, as the viewer's Insert Here does it.
        ComRef<IPin> video = FindOutput(graph.get(), u"Video"), decoderIn;
        ASSERT_TRUE(video);
        ASSERT_EQ(video->ConnectedTo(decoderIn.Out()), S_OK);
        ASSERT_EQ(graph->Disconnect(video.get()), S_OK);
        ASSERT_EQ(graph->Disconnect(decoderIn.get()), S_OK);
        ComRef<IBaseFilter> monitor;
        ASSERT_EQ(CoCreateInstance(monitor::CLSID_TarnMonitor, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   monitor.OutVoid()),
                  S_OK);
        ComRef<IFileSinkFilter> sink;
        ASSERT_EQ(monitor->QueryInterface(IID_IFileSinkFilter, sink.OutVoid()), S_OK);
        ASSERT_EQ(sink->SetFileName(Wide(log).c_str(), nullptr), S_OK);
        ASSERT_EQ(graph->AddFilter(monitor.get(), u"Tarn Monitor"), S_OK);
        ComRef<IPin> monitorIn, monitorOut;
        ASSERT_EQ(monitor->FindPin(u"In", monitorIn.Out()), S_OK);
        ASSERT_EQ(monitor->FindPin(u"Out", monitorOut.Out()), S_OK);
        ASSERT_EQ(graph->Connect(video.get(), monitorIn.get()), S_OK);
        ASSERT_EQ(graph->Connect(monitorOut.get(), decoderIn.get()), S_OK);

        ComRef<IMediaControl> control;
        ComRef<IMediaSeeking> seeking;
        ComRef<IMediaEvent> events;
        ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, control.OutVoid()), S_OK);
        ASSERT_EQ(graph->QueryInterface(IID_IMediaSeeking, seeking.OutVoid()), S_OK);
        ASSERT_EQ(graph->QueryInterface(IID_IMediaEvent, events.OutVoid()), S_OK);

        auto toStart = [&] {
            LONGLONG zero = 0;
            return seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        };
        start = Now();
        const auto began = std::chrono::steady_clock::now();
        for (int i = 0; i < cycles; ++i) {
            SCOPED_TRACE("cycle " + std::to_string(i));
            ASSERT_TRUE(SUCCEEDED(control->Run()));
            Sleep(2);
            ASSERT_TRUE(SUCCEEDED(control->Pause()));
            // Now and then back to the start while paused (a flush under a
            // streaming thread) or while stopped.
            if (i % 10 == 3) {
                ASSERT_EQ(toStart(), S_OK);
            }
            ASSERT_TRUE(SUCCEEDED(control->Run()));
            Sleep(2);
            ASSERT_EQ(control->Stop(), S_OK);
            if (i % 10 == 7) {
                ASSERT_EQ(toStart(), S_OK);
            }
            ASSERT_TRUE(DrainEvents(events.get())) << "the graph reported an abort";
            Pump();
            if (i + 1 == warmUp) ExpectCounts(Settled(start), start, "after the warm-up");
            if (i + 1 >= warmUp) memory.Add();
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        end = Settled(start);
        ExpectCounts(end, start, "after the cycles");
        memory.Add();  // once more with every thread gone
        ExpectNoGrowth(memory);
        // Every Run reached the monitor: two a cycle.
        EXPECT_EQ(CountInLog(log, " Run"), 2 * cycles);
        EXPECT_GT(CountInLog(log, " Sample "), 0) << "no sample passed the monitor";
    }
    EXPECT_EQ(ModuleCanUnload(u"monitor.dll"), S_OK) << "monitor objects still alive";
    EXPECT_EQ(ModuleCanUnload(u"stockfilters.dll"), S_OK) << "stock filter objects still alive";
    CoFreeUnusedLibraries();
    ExpectCounts(Settled(before), before, "after the graph was released");
    Report("graph", cycles, seconds, start, end, memory);
}

}  // namespace
}  // namespace soak
