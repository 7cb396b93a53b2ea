// The viewer's editing worked hard, in this process with the viewer's own
// code on the headless screen: the sample clip rendered into the main
// window's graph, then many cycles of "Insert Here" of "Tarn Monitor" on the
// line from the splitter to the video decoder (Select and Save As answered),
// "Remove" of the monitor, and a stylus drag from the splitter to the decoder
// that joins them again, the model rebuilt and painted after each step.
// Counts, windows and the heap must come back to where they were.
#include "soak_support.h"

#include "edit_fixture.h"
#include "hit_test.h"
#include "main_window.h"

#include <platform/screen_ext.h>

#include <filesystem>
#include <memory>

namespace corvane::test {
namespace {

// Top-level windows: a dialog or menu that outlived its command shows here.
int TopLevelWindows()
{
    int count = 0;
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) ++count;
    return count;
}

ComPtr<IBaseFilter> OwnerOf(IPin* pin)
{
    PIN_INFO info{};
    ComPtr<IBaseFilter> filter;
    if (pin && SUCCEEDED(pin->QueryPinInfo(&info))) filter = ComPtr<IBaseFilter>::Attach(info.pFilter);
    return filter;
}

class ViewerSoak : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const char* clip = std::getenv("CORVANE_SOAK_CLIP");
        ASSERT_TRUE(clip && std::filesystem::exists(clip)) << "no sample clip (CORVANE_SOAK_CLIP)";
        clip_ = clip;
        char pattern[] = "/tmp/corvane-soak-viewer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        logFolder_ = pattern;
        HMODULE module = LoadLibraryW(u"monitor.dll");
        ASSERT_NE(module, nullptr);
        auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(module, u"DllRegisterServer"));
        ASSERT_EQ(registerServer ? registerServer() : E_FAIL, S_OK);
        FreeLibrary(module);
        main_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr));
        main_->RegisterWindowClass();
        ASSERT_TRUE(main_->Create());
        main_->Show(SW_SHOW);
        graph_ = main_->Graph();
    }
    void TearDown() override
    {
        graph_.Reset();
        main_.reset();
        Pump();
        EditTest::TearDown();
        if (!logFolder_.empty()) std::filesystem::remove_all(logFolder_);
    }
    static void Pump()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    void Show()
    {
        main_->RefreshView();
        UpdateWindow(main_->Handle());
    }
    void Command(UINT id) { SendMessageW(main_->Handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    POINT Centre(IBaseFilter* filter)
    {
        const FilterNode* node = main_->Model().FindNodePtr(filter);
        if (!node) return {-1, -1};
        return {(node->box.left + node->box.right) / 2, (node->box.top + node->box.bottom) / 2};
    }
    POINT OnScreen(POINT p)
    {
        ClientToScreen(main_->Handle(), &p);
        return p;
    }
    // A point of the drawn line that starts at output and that the hit test
    // gives to that line; {-1, -1} when there is none.
    POINT OnLineFrom(IPin* output)
    {
        for (const ConnectionNode& line : main_->Model().connections) {
            if (line.outputPin.get() != output) continue;
            for (int quarter : {2, 1, 3}) {
                const POINT p{line.start.x + (line.end.x - line.start.x) * quarter / 4,
                              line.start.y + (line.end.y - line.start.y) * quarter / 4};
                const ConnectionNode* hit = HitTestConnection(main_->Model(), p.x, p.y);
                if (hit && hit->outputPin.get() == output && !HitTestFilter(main_->Model(), p.x, p.y)) return p;
            }
        }
        return {-1, -1};
    }

    std::unique_ptr<MainWindow> main_;
    std::string clip_, logFolder_;  // logFolder_ holds the monitor's log
};

TEST_F(ViewerSoak, InsertHereAndRemoveOfTheMonitorLeaveNothingBehind)
{
    const int cycles = soak::Cycles();
    const int warmUp = soak::WarmUpCycles(cycles);
    const std::string logPath = logFolder_ + "/monitor.log";
    const std::u16string log(logPath.begin(), logPath.end());
    ASSERT_EQ(graph_->RenderFile(std::u16string(clip_.begin(), clip_.end()).c_str(), nullptr), S_OK);
    Show();
    ComPtr<IPin> video, decoderIn;
    for (const ComPtr<IBaseFilter>& filter : Enumerated()) {
        ComPtr<IPin> pin;
        PIN_DIRECTION direction{};
        if (filter->FindPin(u"Video", pin.Out()) == S_OK && pin->QueryDirection(&direction) == S_OK &&
            direction == PINDIR_OUTPUT)
            video = pin;
    }
    ASSERT_TRUE(video);
    ASSERT_EQ(video->ConnectedTo(decoderIn.Out()), S_OK);
    const ComPtr<IBaseFilter> splitter = OwnerOf(video.get()), decoder = OwnerOf(decoderIn.get());
    const std::string before = Narrow(Describe());

    const soak::Counts start = soak::Now();
    const int windows = TopLevelWindows();
    soak::MemoryTrend memory(cycles + 1);
    auto check = [&](const char* when) {
        soak::ExpectCounts(soak::Settled(start), start, when);
        EXPECT_EQ(TopLevelWindows(), windows) << "top-level windows " << when;
        EXPECT_EQ(soak::ModuleCanUnload(u"monitor.dll"), S_OK) << "monitor objects alive " << when;
    };
    // One cycle; what it holds is released before the counts are read.
    auto cycle = [&] {
        seen_.clear();
        // Insert Here on the line, through its context menu's command.
        POINT at = OnLineFrom(video.get());
        ASSERT_GE(at.x, 0) << "no point on the video line";
        HMENU menu = main_->BuildContextMenu(at.x, at.y);
        ASSERT_TRUE(menu);
        DestroyMenu(menu);
        Answer({u"Tarn Monitor", log});
        Command(kCtxInsert);
        ASSERT_TRUE(answers_.empty()) << "a dialog never opened";
        ComPtr<IPin> monitorIn;
        ASSERT_EQ(video->ConnectedTo(monitorIn.Out()), S_OK);
        const ComPtr<IBaseFilter> monitor = OwnerOf(monitorIn.get());
        ASSERT_NE(monitor.get(), decoder.get()) << "nothing was inserted";
        ComPtr<IPin> monitorOut, peer;
        ASSERT_EQ(FindConnectedPin(monitor.get(), PINDIR_OUTPUT, monitorOut.Out()), S_OK);
        ASSERT_EQ(monitorOut->ConnectedTo(peer.Out()), S_OK);
        ASSERT_EQ(peer.get(), decoderIn.get());
        Show();

        // Remove, through the monitor's own context menu.
        at = Centre(monitor.get());
        ASSERT_GE(at.x, 0) << "the monitor is not drawn";
        menu = main_->BuildContextMenu(at.x, at.y);
        ASSERT_TRUE(menu);
        DestroyMenu(menu);
        Command(kCtxRemove);
        ASSERT_EQ(video->ConnectedTo(peer.Out()), VFW_E_NOT_CONNECTED);
        Show();
        ASSERT_FALSE(main_->Model().FindNodePtr(monitor.get())) << "the removed monitor is still drawn";

        // The stylus joins the splitter and the decoder again.
        const POINT from = OnScreen(Centre(splitter.get())), to = OnScreen(Centre(decoder.get()));
        PlatformScreenInjectStylusDown(from.x, from.y);
        PlatformScreenInjectStylusMove(to.x, to.y);
        PlatformScreenInjectStylusUp(to.x, to.y);
        Pump();
        ASSERT_EQ(video->ConnectedTo(peer.Out()), S_OK);
        ASSERT_EQ(peer.get(), decoderIn.get());
        Show();
        ASSERT_TRUE(seen_.empty()) << Narrow(seen_.front());
    };
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) {
        SCOPED_TRACE("cycle " + std::to_string(i));
        cycle();
        if (HasFatalFailure()) return;
        if (i + 1 == warmUp) check("after the warm-up");
        if (i + 1 >= warmUp) memory.Add();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const soak::Counts end = soak::Settled(start);
    memory.Add();
    check("after the cycles");
    soak::ExpectNoGrowth(memory);
    EXPECT_EQ(Narrow(Describe()), before) << "the graph is back as it was rendered";
    soak::Report("viewer", cycles, seconds, start, end, memory);
}

}  // namespace
}  // namespace corvane::test
