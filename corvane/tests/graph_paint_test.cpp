// Painting on the headless screen, checked by pixels, and hit testing.
#include "graph_layout.h"
#include "graph_paint.h"
#include "hit_test.h"
#include "viewer_fixture.h"

#include <platform/screen_ext.h>

namespace corvane::test {
namespace {

// Draws small graphs of test filters on a headless 240 by 320 screen and reads single pixels back
// to check what was painted. A fixture test fills graph_, LayOutAndPaint carries it through the
// model, the layout and the two painters, and the test takes its expected positions from the boxes
// in the model. Those boxes are also screen coordinates, because the device context starts at the
// screen's origin. The NearSegment cases are plain arithmetic and need no screen.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

class GraphPaintTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        RECT all{0, 0, 240, 320};
        dc_ = PlatformScreenCreateDC(POINT{0, 0}, &all, 1);
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Opaque text fills its whole cell, which lets the name test find where the text starts
        // and ends without knowing the shapes of the letters.
        SetBkMode(dc_, OPAQUE);
    }
    void TearDown() override
    {
        // The nodes hold references to filters, and the base TearDown checks that none is left, so
        // the model is emptied first.
        model_ = GraphModel{};
        DeleteDC(dc_);
        ViewerTest::TearDown();
    }
    // The layout places the nodes of a fresh model and the painters read those places, so the
    // order is fixed. A height of 268 leaves the strip below it white, where the drag test draws
    // its band at y = 300.
    void LayOutAndPaint()
    {
        model_.RebuildModel(graph_.get());
        LayoutGraph(model_, 0, 0, 240, 268, dc_);
        PaintFilters(model_, dc_);
        PaintConnections(model_, dc_);
    }
    static COLORREF At(LONG x, LONG y) { return PlatformScreenPixel(x, y); }

    HDC dc_ = nullptr;
    GraphModel model_;
};

TEST_F(GraphPaintTest, BoxesPinsAndLinesHaveTheirColours)
{
    auto source = Add(u"S", "oo");
    auto renderer = Add(u"R", "i");
    Connect(OutputPin(source, 0), InputPin(renderer, 0));
    LayOutAndPaint();
    const FilterNode& s = *model_.FindNodePtr(source.get());
    const FilterNode& r = *model_.FindNodePtr(renderer.get());

    EXPECT_EQ(At(s.box.left, s.box.top + 1), kBlack);  // outline
    EXPECT_EQ(At(s.box.left + 3, s.box.top + 3), kBoxColour);
    EXPECT_EQ(At(s.box.right - 3, s.box.bottom - 3), kBoxColour);
    EXPECT_EQ(At(s.box.right, s.box.top - 2), kWhite);  // outside

    POINT connected = PinPoint(s, OutputPin(source, 0));
    POINT free = PinPoint(s, OutputPin(source, 1));
    POINT input = PinPoint(r, InputPin(renderer, 0));
    // Two pixels across and two down is about 2.8 from the centre: inside the circle, outside the
    // box and off the point where the line starts.
    EXPECT_EQ(At(connected.x + 2, connected.y + 2), kConnectedPinColour);
    EXPECT_EQ(At(input.x - 2, input.y - 2), kConnectedPinColour);
    EXPECT_EQ(At(free.x + 2, free.y + 2), kFreePinColour);
    EXPECT_EQ(At(free.x + kPinRadius + 1, free.y), kWhite);  // circles are 10 pixels across

    // The line runs from one pin to the other, over the white gap between them.
    LONG midX = (connected.x + input.x) / 2;
    // Multiplying comes before dividing because these are integers: from (60, 50) to (160, 90),
    // midX is 110 and midY is 50 + 40 * 50 / 100 = 70, whereas 50 / 100 on its own would be 0.
    LONG midY = connected.y + (input.y - connected.y) * (midX - connected.x) / (input.x - connected.x);
    EXPECT_EQ(At(midX, midY), kBlack);
}

TEST_F(GraphPaintTest, NameIsCentredOrClippedTwoPixelsInside)
{
    auto shortName = Add(u"A", "");
    auto longName = Add(u"A very long filter name that never fits", "");
    LayOutAndPaint();
    const FilterNode& s = *model_.FindNodePtr(shortName.get());
    const FilterNode& l = *model_.FindNodePtr(longName.get());
    LONG midS = (s.box.top + s.box.bottom) / 2;
    LONG midL = (l.box.top + l.box.bottom) / 2;

    // Opaque text paints its cell: the short name's cell sits around the centre.
    LONG centre = (s.box.left + s.box.right) / 2;
    EXPECT_NE(At(centre, midS), kBoxColour);
    EXPECT_EQ(At(s.box.left + 3, midS), kBoxColour);
    EXPECT_EQ(At(s.box.right - 4, midS), kBoxColour);

    // The long name starts 2 inside the left edge and is cut 2 inside the right.
    EXPECT_EQ(At(l.box.left + 1, midL), kBoxColour);
    // The right edge is exclusive, so right - 1 is the box's last column, right - 2 is still fill
    // and right - 3 is the last column the text may reach.
    EXPECT_NE(At(l.box.left + 2, midL), kBoxColour);
    EXPECT_NE(At(l.box.right - 3, midL), kBoxColour);
    EXPECT_EQ(At(l.box.right - 2, midL), kBoxColour);
}

TEST_F(GraphPaintTest, FilterWithoutPinsIsAPlainBox)
{
    auto plain = Add(u"", "");
    LayOutAndPaint();
    const FilterNode& p = *model_.FindNodePtr(plain.get());
    EXPECT_EQ(At(p.box.left - 2, (p.box.top + p.box.bottom) / 2), kWhite);
    EXPECT_EQ(At(p.box.right + 1, (p.box.top + p.box.bottom) / 2), kWhite);
}

TEST_F(GraphPaintTest, DragFeedbackInvertsBoxesAndDrawingItTwiceRestores)
{
    auto a = Add(u"A", "");
    LayOutAndPaint();
    const FilterNode& node = *model_.FindNodePtr(a.get());
    POINT inside{node.box.left + 3, node.box.top + 3};
    POINT start{5, 300};
    POINT end{200, 300};
    PaintDragFeedback(dc_, &node, nullptr, start, end);
    // Inverting (128, 80, 0) gives (127, 175, 255), and inverting that gives the box colour back,
    // so the second call has to get the same nodes and points as the first.
    EXPECT_EQ(At(inside.x, inside.y), RGB(255 - 128, 255 - 80, 255));
    EXPECT_EQ(At(100, 300), kBlack);
    PaintDragFeedback(dc_, &node, nullptr, start, end);
    EXPECT_EQ(At(inside.x, inside.y), kBoxColour);
    EXPECT_EQ(At(100, 300), kWhite);
}

TEST_F(GraphPaintTest, HitTestsFindBoxesByTheirEdgesAndLinesNearThem)
{
    auto source = Add(u"S", "o");
    auto renderer = Add(u"R", "i");
    Connect(OutputPin(source, 0), InputPin(renderer, 0));
    LayOutAndPaint();
    model_.rows.emplace_back(1);  // a placeholder row is never hit
    SetNodeBox(model_.rows.back()[0], 0, 200, 100, 260);
    FilterNode* s = model_.FindNodePtr(source.get());
    const RECT b = s->box;
    EXPECT_EQ(HitTestFilter(model_, b.left, b.top), s);
    EXPECT_EQ(HitTestFilter(model_, b.right - 1, b.bottom - 1), s);
    EXPECT_EQ(HitTestFilter(model_, b.right, b.top), nullptr);
    EXPECT_EQ(HitTestFilter(model_, b.left, b.bottom), nullptr);
    // The point lies inside the placeholder's box, 0 to 100 by 200 to 260, and still finds
    // nothing.
    EXPECT_EQ(HitTestFilter(model_, 50, 230), nullptr);

    ASSERT_EQ(model_.connections.size(), 1u);
    const ConnectionNode& line = model_.connections[0];
    // On a level line the offset in y is the distance, so 7 hits and 8 misses, as in the first two
    // NearSegment cases.
    EXPECT_EQ(HitTestConnection(model_, line.start.x + 10, line.start.y + 7), &model_.connections[0]);
    EXPECT_EQ(HitTestConnection(model_, line.start.x + 10, line.start.y + 8), nullptr);
    // Where the line starts on the source box, the box is what a tap finds first.
    EXPECT_EQ(HitTestFilter(model_, line.start.x - 1, line.start.y), s);
}

struct SegmentCase {
    const char* name;
    LONG ax, ay, bx, by, px, py;
    bool near;
};

// The distance is measured at right angles to the segment: (55, 45) is 10 / 1.414 = 7.07 from the
// diagonal and still near, (56, 44) is 8.5 off and is not. Beyond either end there is no tolerance
// at all, though the end point itself counts, and a segment of no length is near nothing, not even
// its own point.
TEST(NearSegment, Cases)
{
    const SegmentCase cases[] = {
        {"7 pixels from the middle", 0, 0, 100, 0, 50, 7, true},
        {"8 pixels from the middle", 0, 0, 100, 0, 50, 8, false},
        {"7 pixels on the other side", 0, 0, 100, 0, 50, -7, true},
        {"on the line", 10, 10, 90, 90, 50, 50, true},
        {"3 past the end, on the extension", 0, 0, 100, 0, 103, 0, false},
        {"3 before the start, on the extension", 0, 0, 100, 0, -3, 0, false},
        {"at the end point", 0, 0, 100, 0, 100, 0, true},
        {"a segment of no length", 20, 20, 20, 20, 20, 20, false},
        {"vertical, 5 aside", 30, 0, 30, 200, 35, 100, true},
        {"diagonal, 6 off at right angles", 0, 0, 100, 100, 54, 46, true},
        {"diagonal, 7 off at right angles", 0, 0, 100, 100, 55, 45, true},
        {"diagonal, 8.5 off at right angles", 0, 0, 100, 100, 56, 44, false},
        {"long line across the screen", 0, 0, 239, 319, 120, 165, true},
    };
    for (const SegmentCase& c : cases)
        EXPECT_EQ(NearSegment(c.ax, c.ay, c.bx, c.by, c.px, c.py, kLineTolerance), c.near) << c.name;
}

} // namespace
} // namespace corvane::test
