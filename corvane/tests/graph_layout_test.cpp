// The grid, pin points, connection lines and name font of the layout.
#include "graph_layout.h"
#include "viewer_fixture.h"

#include <platform/screen_ext.h>

namespace corvane::test {
namespace {

// A DC on the headless screen, for the font measure.
class ScreenDC {
public:
    // Covers the whole 240 by 320 screen; the layouts below use a client height of 268.
    ScreenDC()
    {
        RECT all{0, 0, 240, 320};
        dc_ = PlatformScreenCreateDC(POINT{0, 0}, &all, 1);
    }
    // The DC belongs to this object, so a pointer from get() must not be used after it is gone.
    ~ScreenDC() { DeleteDC(dc_); }
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// Makes nodes without filters: {3, 2} gives a row of three and a row of two. That is enough for
// the grid, which these tests check by row lengths alone.
GraphModel PlaceholderRows(std::vector<size_t> lengths)
{
    GraphModel model;
    for (size_t n : lengths) model.rows.emplace_back(n);
    return model;
}

// Expected values are in pixels; the two rectangles pin down the margin, the box size and the
// horizontal pitch together.
struct GridCase {
    const char* name;
    std::vector<size_t> rows;
    LONG boxWidth, boxHeight;
    RECT firstBox;
    RECT lastBoxOfFirstRow;
    LONG secondRowTop;  // -1: one row
};

// In the first case the pitch is 240 / 3 = 80 by 268 / 2 = 134. The margin is a fifth of it, 16 by
// 26 rounded down, and the box is the rest, 80 - 32 = 48 by 134 - 52 = 82. A lone filter gets half
// the client area as its pitch, 120 by 134. With five columns the pitch is 48, so the last box
// starts at 9 + 4 * 48 = 201.
TEST(GraphLayoutGrid, FitsTheClientArea)
{
    const GridCase cases[] = {
        {"two rows of three", {3, 2}, 48, 82, {16, 26, 64, 108}, {176, 26, 224, 108}, 160},
        {"one filter, halved pitches", {1}, 72, 82, {24, 26, 96, 108}, {24, 26, 96, 108}, -1},
        {"four rows of five", {5, 1, 2, 3}, 30, 41, {9, 13, 39, 54}, {201, 13, 231, 54}, 13 + 67},
    };
    ScreenDC dc;
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        GraphModel model = PlaceholderRows(c.rows);
        LayoutGraph(model, 0, 0, 240, 268, dc.get());
        EXPECT_EQ(model.boxWidth, c.boxWidth);
        EXPECT_EQ(model.boxHeight, c.boxHeight);
        auto rect = [](const RECT& r) { return std::vector<LONG>{r.left, r.top, r.right, r.bottom}; };
        EXPECT_EQ(rect(model.rows[0].front().box), rect(c.firstBox));
        EXPECT_EQ(rect(model.rows[0].back().box), rect(c.lastBoxOfFirstRow));
        // The check also keeps rows[1] from being read in the case that has a single row.
        if (c.secondRowTop >= 0) {
            EXPECT_EQ(model.rows[1][0].box.top, c.secondRowTop);
        }
        EXPECT_TRUE(model.connections.empty());
    }
}

// The rectangle has the same size as before, 240 by 268, so the pitches stay 80 and 134. The
// second box of the second row is at 16 + 80 = 96 and 26 + 134 = 160, plus the offset.
TEST(GraphLayoutGrid, OffsetClientRectangleMovesTheGrid)
{
    ScreenDC dc;
    GraphModel model = PlaceholderRows({3, 2});
    LayoutGraph(model, 10, 20, 250, 288, dc.get());
    EXPECT_EQ(model.rows[1][1].box.left, 10 + 96);
    EXPECT_EQ(model.rows[1][1].box.top, 20 + 160);
}

TEST(GraphLayoutFont, ReferenceTextFillsNinetyFivePercentOfTheBox)
{
    ScreenDC dc;
    GraphModel empty;
    LayoutGraph(empty, 0, 0, 240, 268, dc.get());
    EXPECT_EQ(empty.font.lfHeight, 0);  // no box yet: the default size

    GraphModel model = PlaceholderRows({3, 2});
    LayoutGraph(model, 0, 0, 240, 268, dc.get());
    // A negative lfHeight asks for a character height instead of a cell height.
    ASSERT_LT(model.font.lfHeight, 0);
    HFONT font = CreateFontIndirectW(&model.font);
    HGDIOBJ previous = SelectObject(dc.get(), font);
    SIZE size{};
    GetTextExtentExPointW(dc.get(), kFontReferenceText, 13, 0, nullptr, nullptr, &size);
    // The font has to be out of the DC before it is deleted.
    SelectObject(dc.get(), previous);
    DeleteObject(font);
    // For a box 48 wide the target is 95 * 48 / 100 = 45, and the tolerance 45 / 10 + 1 = 5, so
    // widths from 40 to 50 pass.
    LONG target = 95 * model.boxWidth / 100;
    EXPECT_NEAR(size.cx, target, target / 10 + 1);

    GraphModel again;  // no rows: the box width of the last layout is kept
    again.boxWidth = model.boxWidth;
    LayoutGraph(again, 0, 0, 240, 268, dc.get());
    EXPECT_EQ(again.font.lfHeight, model.font.lfHeight);
}

class GraphLayoutTest : public ViewerTest {};

// Pins divide the box height by their count plus one. The height is 82, so one input gives 82 / 2
// = 41 and two outputs give 82 / 3 = 27, with the outputs at 27 and 54 below the top.
TEST_F(GraphLayoutTest, PinsSpreadEvenlyAndALostPinFallsOnTheCentre)
{
    auto filter = MakeTestFilter(u"Split", "ioo");
    FilterNode node(filter.get());
    SetNodeBox(node, 16, 26, 64, 108);
    EXPECT_EQ(node.inputSpacing, 41);
    EXPECT_EQ(node.outputSpacing, 27);
    using P = std::pair<LONG, LONG>;
    auto at = [&](IPin* pin) {
        POINT p = PinPoint(node, pin);
        return P{p.x, p.y};
    };
    EXPECT_EQ(at(InputPin(filter, 0)), (P{16, 26 + 41}));
    EXPECT_EQ(at(OutputPin(filter, 0)), (P{64, 26 + 27}));
    EXPECT_EQ(at(OutputPin(filter, 1)), (P{64, 26 + 54}));

    IPin* lost = OutputPin(filter, 1);
    // Index 2 of "ioo" is the second output, the one saved in lost. The node no longer finds it
    // among the filter's pins, so the point becomes the box centre, 16 + 24 by 26 + 41.
    DetachPin(filter, 2);
    EXPECT_EQ(at(lost), (P{16 + 24, 26 + 41}));
    FilterNode placeholder;
    // An odd size shows the rounding: 11 / 2 gives 5. A node without a filter also answers with
    // its centre.
    SetNodeBox(placeholder, 0, 0, 11, 11);
    POINT centre = PinPoint(placeholder, lost);
    EXPECT_EQ(centre.x, 5);
    EXPECT_EQ(centre.y, 5);
}

// Two sources feed one multiplexer, which is placed once, beside the source that comes first. The
// other source has a row to itself, so its line must cross rows.
TEST_F(GraphLayoutTest, LinesJoinPinPointsAlsoAcrossRows)
{
    auto first = Add(u"First", "o");
    auto second = Add(u"Second", "o");
    auto mux = Add(u"Mux", "ii");
    Connect(OutputPin(first, 0), InputPin(mux, 0));
    Connect(OutputPin(second, 0), InputPin(mux, 1));
    GraphModel model;
    model.RebuildModel(graph_.get());
    ScreenDC dc;
    LayoutGraph(model, 0, 0, 240, 268, dc.get());
    ASSERT_EQ(model.rows.size(), 2u);
    ASSERT_EQ(model.connections.size(), 2u);

    const FilterNode& muxNode = *model.FindNodePtr(mux.get());
    // Taken from the model, because which source lands in the second row depends on enumeration
    // order.
    const FilterNode& lateSource = model.rows[1][0];
    const ConnectionNode& across = model.connections[1];  // ordered by the upstream filter's row
    EXPECT_EQ(across.outputPin.get(), OutputPin(lateSource.filter, 0));
    POINT start = PinPoint(lateSource, across.outputPin.get());
    POINT end = PinPoint(muxNode, across.inputPin.get());
    // The stored ends must equal what PinPoint gives for the same pins, so lines and pins cannot
    // drift apart.
    EXPECT_EQ(across.start.x, start.x);
    EXPECT_EQ(across.start.y, start.y);
    EXPECT_EQ(across.end.x, end.x);
    EXPECT_EQ(across.end.y, end.y);
    EXPECT_EQ(across.end.x, muxNode.box.left);
    // Confirms that this connection really joins two different rows.
    EXPECT_NE(lateSource.box.top, muxNode.box.top);
}

} // namespace
} // namespace corvane::test
