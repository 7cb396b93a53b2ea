// The rates on the connection lines: what ConnectionRates makes of counters
// read at chosen times, and what PaintConnectionRates puts on the headless
// screen at each line's middle.
#include "connection_rates.h"
#include "graph_layout.h"
#include "graph_paint.h"
#include "viewer_fixture.h"

#include <platform/screen_ext.h>

#include <cstdlib>
#include <map>
#include <stdexcept>

namespace corvane::test {
namespace {

// Counters the test sets per input pin; a pin without an entry is not counted.
struct FakeCounters {
    std::map<IPin*, PLATFORM_ALLOCATOR_STATS> counts;
    int reads = 0;
    ConnectionCounters Reader()
    {
        return [this](IPin* input, PLATFORM_ALLOCATOR_STATS& stats) {
            ++reads;
            auto it = counts.find(input);
            if (it == counts.end()) return E_NOINTERFACE;
            stats = it->second;
            return S_OK;
        };
    }
    void Set(IPin* input, LONGLONG samples) { counts[input].samples = samples; }
};

class ConnectionRatesTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        if (IsSkipped()) return;
        RECT all{0, 0, 240, 320};
        dc_ = PlatformScreenCreateDC(POINT{0, 0}, &all, 1);
        source_ = Add(u"S", "oo");
        upper_ = Add(u"A", "i");
        lower_ = Add(u"B", "i");
        Connect(OutputPin(source_, 0), InputPin(upper_, 0));
        Connect(OutputPin(source_, 1), InputPin(lower_, 0));
        model_.RebuildModel(graph_.get());
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        LayoutGraph(model_, 0, 0, 240, 268, dc_);
    }
    void TearDown() override
    {
        model_ = GraphModel{};
        source_.Reset();
        upper_.Reset();
        lower_.Reset();
        if (dc_) DeleteDC(dc_);
        ViewerTest::TearDown();
    }
    void Paint(const ConnectionRates& rates)
    {
        RECT all{0, 0, 240, 320};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        PaintConnections(model_, dc_);
        PaintConnectionRates(model_, rates, dc_);
    }
    const ConnectionNode& LineInto(IPin* input) const
    {
        for (const ConnectionNode& line : model_.connections)
            if (line.inputPin.get() == input) return line;
        throw std::logic_error("no such line");
    }
    // Pixels near colour's hue (text is smoothed) in a box around the line's middle.
    int PixelsAtMiddle(IPin* input, COLORREF colour) const
    {
        const auto near = [colour](COLORREF p) {
            const int d = std::abs(int(GetRValue(p)) - GetRValue(colour)) + std::abs(int(GetGValue(p)) - GetGValue(colour)) +
                          std::abs(int(GetBValue(p)) - GetBValue(colour));
            return d < 120;
        };
        const ConnectionNode& line = LineInto(input);
        const LONG x = (line.start.x + line.end.x) / 2, y = (line.start.y + line.end.y) / 2;
        int n = 0;
        for (LONG py = y - 8; py <= y + 8; ++py)
            for (LONG px = x - 20; px <= x + 20; ++px) n += near(PlatformScreenPixel(px, py));
        return n;
    }

    HDC dc_ = nullptr;
    GraphModel model_;
    ComPtr<IBaseFilter> source_, upper_, lower_;
};

TEST_F(ConnectionRatesTest, RatesFromTwoReadsAndStallsAfterASecondWithoutSamples)
{
    IPin* upper = InputPin(upper_, 0);
    IPin* lower = InputPin(lower_, 0);
    FakeCounters counters;
    counters.Set(upper, 100);
    ConnectionRates rates(counters.Reader());

    // Each step: the upper line's count, the time of the read, then the text
    // and stall expected.
    struct Step {
        LONGLONG samples;
        DWORD at;
        const char16_t* text;
        bool stalled;
    };
    const Step steps[] = {
        {100, 5000, u"-", false},    // the first read only starts the count
        {125, 6000, u"25/s", false},
        {130, 8000, u"2.5/s", false},  // a slow line: one decimal
        {130, 8500, u"0/s", false},    // half a second without a sample is not yet a stall
        {130, 9000, u"0/s", true},     // a whole second is
        {131, 9100, u"10/s", false},   // and one sample ends it
    };
    for (const Step& step : steps) {
        counters.Set(upper, step.samples);
        rates.Sample(model_.connections, step.at);
        const ConnectionRate* rate = rates.Find(upper);
        ASSERT_TRUE(rate);
        EXPECT_EQ(RateText(*rate), step.text) << "at " << step.at;
        EXPECT_EQ(rate->stalled, step.stalled) << "at " << step.at;
    }
    // The lower line is not counted: it has a rate entry, shown as "-", never red.
    const ConnectionRate* uncounted = rates.Find(lower);
    ASSERT_TRUE(uncounted);
    EXPECT_FALSE(uncounted->counted);
    EXPECT_FALSE(uncounted->stalled);
    EXPECT_EQ(RateText(*uncounted), u"-");

    // A connection gone from the list is forgotten; Clear forgets them all.
    std::vector<ConnectionNode> one{LineInto(lower)};
    rates.Sample(one, 9200);
    EXPECT_FALSE(rates.Find(upper));
    rates.Clear();
    EXPECT_TRUE(rates.Empty());
}

TEST_F(ConnectionRatesTest, DrawnAtTheLinesMiddleRedWhenStalledNothingUnreadOrUncounted)
{
    IPin* upper = InputPin(upper_, 0);
    IPin* lower = InputPin(lower_, 0);
    FakeCounters counters;
    counters.Set(upper, 0);
    counters.Set(lower, 0);
    ConnectionRates rates(counters.Reader());

    Paint(rates);
    EXPECT_EQ(PixelsAtMiddle(upper, kRateColour), 0) << "no rate before the first read";

    rates.Sample(model_.connections, 1000);
    counters.Set(upper, 30);  // the upper line flows, the lower one stalls
    rates.Sample(model_.connections, 2000);
    Paint(rates);
    EXPECT_GT(PixelsAtMiddle(upper, kRateColour), 5);
    EXPECT_EQ(PixelsAtMiddle(upper, kStalledRateColour), 0);
    EXPECT_GT(PixelsAtMiddle(lower, kStalledRateColour), 5);
    EXPECT_EQ(PixelsAtMiddle(lower, kRateColour), 0);

    counters.counts.erase(lower);  // its allocator is no longer counted
    counters.Set(upper, 60);
    rates.Sample(model_.connections, 3000);
    Paint(rates);
    EXPECT_GT(PixelsAtMiddle(upper, kRateColour), 5);
    EXPECT_EQ(PixelsAtMiddle(lower, kRateColour) + PixelsAtMiddle(lower, kStalledRateColour), 0);
}

} // namespace
} // namespace corvane::test
