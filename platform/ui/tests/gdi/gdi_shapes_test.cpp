// Rectangles, ellipses, lines and inversions, checked pixel by pixel.
#include "gdi_fixture.h"

#include <climits>

namespace {

// Draws shapes through GDI calls on the fixture's dc, then reads the screen back with Px for
// single pixels, Marked for the pixels that were drawn on, or Pixels for the whole screen. Pen,
// brush, raster operation and current position live in the dc, so each call depends on what the
// test selected before it. SelectRedBrush gives a test a fill that can be told from the black
// outline and from the white ground, and the brush stays selected until TearDown. Line ends are
// checked by a parameterised suite that sits on the plain screen fixture instead.
class ShapesTest : public ScreenTest {
protected:
    void SelectRedBrush()
    {
        brush = CreateSolidBrush(kRed);
        SelectObject(dc, brush);
    }
    void TearDown() override
    {
        // A brush must not be deleted while it is selected into a dc, so a stock brush takes its
        // place first. brush is still null in tests that did not call SelectRedBrush. The base
        // TearDown comes after the last use of dc here.
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        if (brush) DeleteObject(brush);
        ScreenTest::TearDown();
    }
    HBRUSH brush = nullptr;
};

TEST_F(ShapesTest, RectangleOutlinesWithPenFillsWithBrushAndExcludesRightAndBottom)
{
    SelectRedBrush();
    ASSERT_TRUE(Rectangle(dc, 10, 10, 20, 15));
    EXPECT_EQ(Px(10, 10), kBlack);
    EXPECT_EQ(Px(19, 10), kBlack);
    EXPECT_EQ(Px(10, 14), kBlack);
    EXPECT_EQ(Px(19, 14), kBlack);
    EXPECT_EQ(Px(11, 11), kRed);
    EXPECT_EQ(Px(18, 13), kRed);
    EXPECT_EQ(Px(20, 12), kWhite);
    EXPECT_EQ(Px(15, 15), kWhite);
    EXPECT_EQ(Px(9, 12), kWhite);
    // Outline and fill together cover columns 10 to 19 and rows 10 to 14, so 10 * 5 = 50 pixels.
    EXPECT_EQ(Marked().size(), 50u);
}

TEST_F(ShapesTest, RectangleWithNullPenIsOnePixelSmallerEachWay)
{
    SelectRedBrush();
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 10, 10, 20, 15);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    EXPECT_EQ(Px(10, 10), kRed);
    EXPECT_EQ(Px(18, 13), kRed);
    EXPECT_EQ(Px(19, 13), kWhite);
    EXPECT_EQ(Px(18, 14), kWhite);
    // Without an outline the fill covers columns 10 to 18 and rows 10 to 13, one column and one
    // row less than the box drawn with a pen.
    EXPECT_EQ(Marked().size(), 9u * 4u);
}

TEST_F(ShapesTest, RectangleCornersGivenBackwardsDrawTheSameBox)
{
    Rectangle(dc, 20, 15, 10, 10);
    std::vector<POINT> backwards = Marked();
    // The second box needs a fresh screen: marks left by the first one would turn up in both lists
    // and hide a difference.
    SetUp();
    Rectangle(dc, 10, 10, 20, 15);
    std::vector<POINT> forwards = Marked();
    // The loop indexes both lists by the size of forwards, so unequal sizes have to end the test
    // here.
    ASSERT_EQ(backwards.size(), forwards.size());
    for (size_t i = 0; i < forwards.size(); ++i)
        EXPECT_TRUE(backwards[i].x == forwards[i].x && backwards[i].y == forwards[i].y);
}

// The pin circle: a box of 10 x 10 around the pin point (50, 50).
TEST_F(ShapesTest, EllipseTouchesEveryEdgeOfItsBoxButNeverLeavesIt)
{
    SelectRedBrush();
    ASSERT_TRUE(Ellipse(dc, 45, 45, 55, 55));
    for (POINT p : Marked()) {
        EXPECT_GE(p.x, 45);
        EXPECT_LT(p.x, 55);
        EXPECT_GE(p.y, 45);
        EXPECT_LT(p.y, 55);
    }
    // One outline pixel in each outermost row and column is enough; right and bottom are
    // exclusive, so those are column 54 and row 54.
    bool left = false, right = false, top = false, bottom = false;
    for (int i = 45; i < 55; ++i) {
        left |= Px(45, i) == kBlack;
        right |= Px(54, i) == kBlack;
        top |= Px(i, 45) == kBlack;
        bottom |= Px(i, 54) == kBlack;
    }
    EXPECT_TRUE(left && right && top && bottom);
    // A box 10 pixels wide has no middle pixel; 49 and 50 lie on either side of its centre.
    EXPECT_EQ(Px(49, 49), kRed);
    EXPECT_EQ(Px(50, 50), kRed);
    EXPECT_EQ(Px(45, 45), kWhite); // corners of the box stay outside the circle
    EXPECT_EQ(Px(54, 54), kWhite);
}

TEST_F(ShapesTest, EllipseIsSymmetricAndClosedByItsOutline)
{
    SelectRedBrush();
    Ellipse(dc, 100, 60, 131, 80); // odd width, even height
    for (int y = 60; y < 80; ++y) {
        for (int x = 100; x < 131; ++x) {
            // The box covers columns 100 to 130 and rows 60 to 79, so a column mirrors to 100 +
            // 130 - x and a row to 60 + 79 - y. Column 115 is its own mirror, while rows 69 and 70
            // mirror each other.
            EXPECT_EQ(Px(x, y), Px(230 - x, y)) << x << "," << y;
            EXPECT_EQ(Px(x, y), Px(x, 139 - y)) << x << "," << y;
        }
        // Walking in from the left edge, the shape starts with its outline.
        int x = 100;
        while (x < 131 && Px(x, y) == kWhite)
            ++x;
        // Reaching 131 would mean that the row holds no part of the ellipse.
        ASSERT_LT(x, 131);
        EXPECT_EQ(Px(x, y), kBlack) << "row " << y;
    }
}

// lastDrawn is the pixel one step before to along the longer axis. In the steep case, from (50,
// 50) to (53, 62), row 61 is step 11 of 12, where x is 50 + 11 * 3 / 12 = 52.75, drawn in column
// 53.
struct LineCase {
    POINT from, to;
    POINT lastDrawn;
};

class LineEndTest : public ScreenTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineEndTest, LineToDrawsUpToButNotIncludingItsEndPoint)
{
    LineCase c = GetParam();
    MoveToEx(dc, c.from.x, c.from.y, nullptr);
    ASSERT_TRUE(LineTo(dc, c.to.x, c.to.y));
    EXPECT_EQ(Px(c.from.x, c.from.y), kBlack);
    EXPECT_EQ(Px(c.lastDrawn.x, c.lastDrawn.y), kBlack);
    EXPECT_EQ(Px(c.to.x, c.to.y), kWhite);
    // A line has one pixel for each step along its longer axis, and the start pixel makes up for
    // the missing end pixel: (50, 50) to (53, 62) gives max(3, 12) = 12.
    int steps = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
    EXPECT_EQ(Marked().size(), size_t(steps));
    POINT now{};
    // MoveToEx hands back the position it replaces, which shows that LineTo moved to the end point
    // although it did not draw it.
    MoveToEx(dc, 0, 0, &now);
    EXPECT_EQ(now.x, c.to.x);
    EXPECT_EQ(now.y, c.to.y);
}

INSTANTIATE_TEST_SUITE_P(Directions, LineEndTest,
                         ::testing::Values(LineCase{{10, 100}, {20, 100}, {19, 100}}, // right
                                           LineCase{{20, 100}, {10, 100}, {11, 100}}, // left
                                           LineCase{{30, 100}, {30, 90}, {30, 91}},   // up
                                           LineCase{{10, 110}, {15, 115}, {14, 114}}, // diagonal
                                           LineCase{{50, 50}, {53, 62}, {53, 61}}));  // steep

TEST_F(ShapesTest, LineToTheSamePointDrawsNothing)
{
    MoveToEx(dc, 40, 40, nullptr);
    LineTo(dc, 40, 40);
    EXPECT_TRUE(Marked().empty());
}

// The rubber band of a drag: drawing every shape twice with R2_NOT must leave
// the screen exactly as it was, however the shapes cross each other.
TEST_F(ShapesTest, EverythingDrawnTwiceWithRopNotRestoresTheScreen)
{
    PaintPattern();
    std::vector<COLORREF> before = Pixels();
    SelectRedBrush();
    EXPECT_EQ(SetROP2(dc, R2_NOT), R2_COPYPEN);
    auto drawAll = [&] {
        // The last two ends lie off the screen, so the cut lines must also hit the same pixels in
        // both passes.
        const POINT ends[] = {{5, 300}, {239, 0}, {120, 319}, {0, 160}, {121, 161}, {-50, 400}, {300, -20}};
        for (POINT p : ends) {
            MoveToEx(dc, 120, 160, nullptr);
            LineTo(dc, p.x, p.y);
        }
        Rectangle(dc, 30, 30, 90, 70);
        Ellipse(dc, 60, 50, 110, 99);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, 100, 100, 200, 180);
        Ellipse(dc, 150, 150, 161, 160);
        // Without this the second pass would draw the first rectangle and ellipse unfilled, and
        // their insides would stay inverted.
        SelectObject(dc, brush);
    };
    drawAll();
    std::vector<COLORREF> once = Pixels();
    EXPECT_NE(once, before);
    // Seven lines start at this pixel and no other shape touches it, so one pass inverts it seven
    // times, an odd number, and leaves it inverted.
    EXPECT_EQ(Px(120, 160), before[160 * size_t(width) + 120] ^ 0xFFFFFF);
    drawAll();
    EXPECT_EQ(Pixels(), before);
}

TEST_F(ShapesTest, InvertRectInvertsAndTwiceRestores)
{
    PaintPattern();
    std::vector<COLORREF> before = Pixels();
    RECT r{7, 9, 133, 201};
    COLORREF inside = Px(50, 50);
    ASSERT_TRUE(InvertRect(dc, &r));
    EXPECT_EQ(Px(50, 50), inside ^ 0xFFFFFF);
    // The right edge is exclusive: column 132 is the last one inverted.
    EXPECT_EQ(Px(133, 50), before[50 * size_t(width) + 133]);
    InvertRect(dc, &r);
    EXPECT_EQ(Pixels(), before);
}

TEST_F(ShapesTest, FillRectIgnoresTheRasterOperationAndNullBrushDrawsNothing)
{
    // If FillRect obeyed this mode, the white ground would turn black instead of red.
    SetROP2(dc, R2_NOT);
    RECT r{10, 10, 20, 20};
    HBRUSH red = CreateSolidBrush(kRed);
    EXPECT_TRUE(FillRect(dc, &r, red));
    EXPECT_EQ(Px(10, 10), kRed);
    EXPECT_EQ(Px(19, 19), kRed);
    EXPECT_EQ(Px(20, 20), kWhite);
    RECT other{30, 30, 40, 40};
    EXPECT_TRUE(FillRect(dc, &other, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
    EXPECT_EQ(Px(35, 35), kWhite);
    DeleteObject(red);
}

TEST_F(ShapesTest, RasterOperationsFollowTheirTruthTables)
{
    // Pen blue-ish (0x0F, 0x33, 0xCC) over destination red (0xFF, 0, 0).
    struct Case {
        int rop;
        COLORREF expected;
    };
    const COLORREF pen = RGB(0x0F, 0x33, 0xCC), dst = kRed;
    // The complement also sets the top byte, which is zero in a COLORREF, hence the masks with
    // 0xFFFFFF. As an example, pen is 0xCC330F and dst 0x0000FF, so R2_MASKPENNOT gives 0xCC330F &
    // 0xFFFF00 = 0xCC3300.
    const Case cases[] = {
        {R2_BLACK, kBlack},
        {R2_WHITE, kWhite},
        {R2_COPYPEN, pen},
        {R2_NOTCOPYPEN, ~pen & 0xFFFFFF},
        {R2_NOP, dst},
        {R2_NOT, ~dst & 0xFFFFFF},
        {R2_XORPEN, pen ^ dst},
        {R2_MASKPEN, pen & dst},
        {R2_MERGEPEN, pen | dst},
        {R2_NOTMERGEPEN, ~(pen | dst) & 0xFFFFFF},
        {R2_MASKPENNOT, pen & ~dst & 0xFFFFFF},
    };
    HPEN hpen = CreatePen(PS_SOLID, 1, pen);
    SelectObject(dc, hpen);
    HBRUSH red = CreateSolidBrush(dst);
    for (const Case& c : cases) {
        RECT r{0, 0, 10, 1};
        // Each case needs the red ground again, since the previous line changed it. The mode left
        // from the previous case does not matter to FillRect.
        FillRect(dc, &r, red);
        SetROP2(dc, c.rop);
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, 5, 0);
        EXPECT_EQ(Px(2, 0), c.expected) << "rop " << c.rop;
        EXPECT_EQ(GetROP2(dc), c.rop);
    }
    SetROP2(dc, R2_COPYPEN);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(hpen);
    DeleteObject(red);
    // Raster operations run from 1 to 16, so both neighbours of the range are refused with 0.
    EXPECT_EQ(SetROP2(dc, 0), 0);
    EXPECT_EQ(SetROP2(dc, 17), 0);
}

TEST_F(ShapesTest, ShapesFarOffTheScreenAreCutQuickly)
{
    SelectRedBrush();
    // Both ends have x equal to y, so the line passes through (100, 100). Its length along each
    // axis is exactly INT_MAX.
    MoveToEx(dc, INT_MIN / 2, INT_MIN / 2, nullptr);
    EXPECT_TRUE(LineTo(dc, INT_MAX / 2, INT_MAX / 2)); // crosses the whole screen diagonally
    EXPECT_EQ(Px(100, 100), kBlack);
    EXPECT_TRUE(Rectangle(dc, -100000, -100000, 100000, 100000));
    EXPECT_EQ(Px(100, 100), kRed);
    // The width and height of this box, 2^32 - 1, do not fit in an int.
    EXPECT_TRUE(Ellipse(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    RECT huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    EXPECT_TRUE(InvertRect(dc, &huge));
    // The rectangle and the ellipse have left the corner red, and red inverted is cyan.
    EXPECT_EQ(Px(0, 0), RGB(0, 255, 255));
}

TEST_F(ShapesTest, SetPixelAndGetPixelAgreeInsideAndFailOutside)
{
    EXPECT_EQ(SetPixel(dc, 3, 4, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(dc, 3, 4), RGB(1, 2, 3));
    EXPECT_EQ(Px(3, 4), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(dc, width, 0, kBlack), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, INT_MAX, INT_MAX), CLR_INVALID);
}

} // namespace
