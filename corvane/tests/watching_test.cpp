// Watching a graph run in the main window: the rates on the lines while it
// runs (read through a counters reader the test controls), "Show Rates",
// their end on Stop, and the Statistics dialog's lines and their refresh.
#include "main_window.h"
#include "resources.h"
#include "statistics_dialog.h"
#include "viewer_fixture.h"

#include "dialog_driver.h"

#include <platform/modules.h>
#include <platform/oleauto.h>
#include <platform/screen_ext.h>
#include <platform/sync.h>

#include <cstdlib>
#include <memory>

namespace corvane::test {
namespace {

// Every read of a counted connection finds 10 more samples of 100 bytes.
struct GrowingCounters {
    IPin* counted = nullptr;
    LONGLONG samples = 0;
    int reads = 0;
    ConnectionCounters Reader()
    {
        return [this](IPin* input, PLATFORM_ALLOCATOR_STATS& stats) {
            ++reads;
            if (input != counted) return E_NOINTERFACE;
            samples += 10;
            stats.samples = samples;
            stats.bytes = samples * 100;
            stats.buffersInUse = 1;
            stats.buffersTotal = 4;
            stats.bufferWaits = 2;
            return S_OK;
        };
    }
};

class WatchingTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (IsSkipped()) return;
        graph_ = main_->Graph();  // the fixture's helpers work on the window's graph
        source_ = Add(u"S", "o");
        renderer_ = Add(u"R", "i", {.qualProp = true});
        Connect(OutputPin(source_, 0), InputPin(renderer_, 0));
        counters_.counted = InputPin(renderer_, 0);
        main_->SetConnectionCounters(counters_.Reader());
        main_->RefreshView();
        UpdateWindow(main_->Handle());
    }
    void TearDown() override
    {
        for (auto& [id, step] : Steps()) KillTimer(nullptr, id);
        Steps().clear();
        source_.Reset();
        renderer_.Reset();
        MainWindowFixture::TearDown();
    }
    // One tick of the rate timer, then the paint it asked for.
    void Tick()
    {
        SendMessageW(main_->Handle(), WM_TIMER, kRateTimer, 0);
        UpdateWindow(main_->Handle());
    }
    // Pixels of the rate colour around the middle of the one line, on screen.
    int RatePixels()
    {
        EXPECT_EQ(main_->Model().connections.size(), 1u);
        if (main_->Model().connections.empty()) return 0;
        const ConnectionNode& line = main_->Model().connections[0];
        POINT middle{(line.start.x + line.end.x) / 2, (line.start.y + line.end.y) / 2};
        ClientToScreen(main_->Handle(), &middle);
        int n = 0;
        for (LONG y = middle.y - 8; y <= middle.y + 8; ++y)
            for (LONG x = middle.x - 24; x <= middle.x + 24; ++x) {
                const COLORREF p = PlatformScreenPixel(x, y);
                n += std::abs(int(GetRValue(p)) - GetRValue(kRateColour)) +
                         std::abs(int(GetGValue(p)) - GetGValue(kRateColour)) +
                         std::abs(int(GetBValue(p)) - GetBValue(kRateColour)) <
                     120;
            }
        return n;
    }

    ComPtr<IBaseFilter> source_, renderer_;
    GrowingCounters counters_;
};

TEST_F(WatchingTest, RatesShowWhileRunningTurnOffWithShowRatesAndGoOnStop)
{
    Tick();
    EXPECT_EQ(counters_.reads, 0) << "nothing is read while stopped";
    EXPECT_EQ(RatePixels(), 0);

    Command(kCmdRun);
    ASSERT_EQ(GetGraphState(main_->Graph()), State_Running);
    SetForegroundWindow(main_->Handle());  // the video window came forward
    Tick();
    const DWORD first = GetTickCount();
    while (GetTickCount() == first) {
    }  // a rate needs two reads some time apart
    Tick();
    const ConnectionRate* rate = main_->Rates().Find(InputPin(renderer_, 0));
    ASSERT_TRUE(rate);
    ASSERT_TRUE(rate->perSecond);
    EXPECT_GT(*rate->perSecond, 0.0);
    EXPECT_GT(RatePixels(), 8) << "the rate is drawn at the line's middle";

    Command(kCmdShowRates);
    UpdateWindow(main_->Handle());
    EXPECT_FALSE(main_->ShowingRates());
    EXPECT_EQ(RatePixels(), 0);
    const int readsWhileOff = counters_.reads;
    Tick();
    EXPECT_EQ(counters_.reads, readsWhileOff);
    HMENU menu = HMENU(SendMessageW(main_->MenuBar(), SHCMBM_GETSUBMENU, 0, kCmdMenuBarPopup));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(GetMenuState(menu, kCmdShowRates, MF_BYCOMMAND) & MF_CHECKED);

    Command(kCmdShowRates);
    Tick();
    Tick();
    EXPECT_TRUE(main_->ShowingRates());
    EXPECT_TRUE(GetMenuState(menu, kCmdShowRates, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_GT(RatePixels(), 0);

    Command(kCmdStop);
    UpdateWindow(main_->Handle());
    EXPECT_TRUE(main_->Rates().Empty());
    EXPECT_EQ(RatePixels(), 0) << "the rates vanish on Stop";
}

TEST_F(WatchingTest, StatisticsListsConnectionsRenderersAndGraphValuesAndTheirCountsGrow)
{
    ComPtr<IAMStats> stats;
    ASSERT_EQ(main_->Graph()->QueryInterface(IID_IAMStats, stats.OutVoid()), S_OK);
    BSTR name = SysAllocString(u"Late frames");
    LONG index = -1;
    ASSERT_EQ(stats->GetIndex(name, 1, &index), S_OK);
    SysFreeString(name);
    ASSERT_EQ(stats->AddValue(index, 3.0), S_OK);

    std::vector<std::u16string> before, after;
    const auto read = [](HWND d) {
        std::vector<std::u16string> lines;
        for (const ListEntry& e : ListEntries(d, kStatisticsList)) lines.push_back(e.text);
        return lines;
    };
    bool guardFired = false;
    const UINT_PTR guard = Later(4000, [&] {
        if (HWND d = OpenDialog(u"Statistics")) {
            guardFired = true;
            SendMessageW(d, WM_CLOSE, 0, 0);
        }
    });
    Later(150, [&] {
        HWND d = OpenDialog(u"Statistics");
        if (!d) return;
        before = read(d);
        SendMessageW(d, WM_TIMER, kStatisticsTimer, 0);  // the dialog's once-a-second refresh
        after = read(d);
        TapDone();
    });
    Command(kCmdStatistics);
    Cancel(guard);
    EXPECT_FALSE(guardFired);

    const std::vector<std::u16string> expected = {
        u"Connections",
        u"S:o -> R:i",
        u"  10 samples, 1000 bytes, -",
        u"  buffers 1 of 4 in use, 2 waits",
        u"Renderers",
        u"R: 5 drawn, 1 dropped",
        u"Graph statistics",
        u"Late frames",
        u"  1 values, last 3, average 3",
        u"  min 3, max 3, deviation 0",
    };
    EXPECT_EQ(before, expected);
    ASSERT_EQ(after.size(), expected.size());
    EXPECT_EQ(after[2].substr(0, 26), u"  20 samples, 2000 bytes, ") << "the counts grow on refresh";
    EXPECT_EQ(after[5], u"R: 10 drawn, 2 dropped");
}

TEST_F(WatchingTest, StatisticsSaysWhichConnectionsAreNotCounted)
{
    ConnectionRates rates([](IPin*, PLATFORM_ALLOCATOR_STATS&) { return E_NOINTERFACE; });
    const std::vector<std::u16string> lines = StatisticsLines(main_->Graph().get(), rates, 1000);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], u"S:o -> R:i");
    EXPECT_EQ(lines[2], u"  not counted");
}

} // namespace
} // namespace corvane::test
