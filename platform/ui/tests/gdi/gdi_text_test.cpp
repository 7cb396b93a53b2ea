// Fonts, text extents, clipped text and the MulDiv rounding that font heights
// are computed with.
#include "gdi_fixture.h"

#include <climits>
#include <string>

namespace {

// Selects fonts into the dc, then checks their metrics, the extents of strings and the ink that
// drawing leaves on the screen. Measuring and drawing use whichever font is selected at that
// moment, so a test has to select before it calls Width, and a width taken earlier belongs to the
// earlier font. MakeFont keeps the fonts it creates in a list, from which TearDown deletes them.
// Most expectations compare results with each other or within a tolerance, so they do not depend
// on the exact shape of the glyphs. The MulDiv table at the end needs no screen.
class TextTest : public ScreenTest {
protected:
    HFONT MakeFont(LONG height, LONG weight = FW_NORMAL)
    {
        LOGFONTW lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        HFONT font = CreateFontIndirectW(&lf);
        EXPECT_NE(font, nullptr);
        fonts.push_back(font);
        return font;
    }
    int Width(const std::u16string& text)
    {
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32W(dc, text.data(), int(text.size()), &size));
        return size.cx;
    }
    void TearDown() override
    {
        // The font selected last is still in the dc and must leave it before it is deleted.
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        for (HFONT f : fonts)
            DeleteObject(f);
        ScreenTest::TearDown();
    }
    std::vector<HFONT> fonts;
};

TEST_F(TextTest, NegativeHeightIsTheCharacterHeightPositiveTheCellHeight)
{
    TEXTMETRICW tm{};
    SelectObject(dc, MakeFont(-16));
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    // The cell height includes the internal leading; taking it off leaves the character height,
    // which is what a negative lfHeight asks for.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_GT(tm.tmInternalLeading, 0);
    EXPECT_GT(tm.tmAveCharWidth, 4);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);

    SelectObject(dc, MakeFont(19));
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_NEAR(tm.tmHeight, 19, 1);

    // At 96 dots per inch this is 12 * 96 / 72 = 16 pixels, so the result must match the first
    // font.
    SelectObject(dc, MakeFont(-MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72))); // 12 points
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);
}

// The ink of capitals reaches from the baseline up to about the character
// height, and nothing is drawn below the cell.
TEST_F(TextTest, GlyphsSitInTheirCell)
{
    SelectObject(dc, MakeFont(-40));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SetBkMode(dc, TRANSPARENT);
    ASSERT_TRUE(ExtTextOutW(dc, 10, 100, 0, nullptr, u"HEH", 3, nullptr));
    // The limits start reversed, so the first ink pixel sets both of them.
    int top = INT_MAX, bottom = INT_MIN;
    for (POINT p : Marked()) {
        top = std::min<int>(top, p.y);
        bottom = std::max<int>(bottom, p.y);
    }
    // The text's y is the top of the cell by default, so the ascent fills rows 100 to 100 +
    // tmAscent - 1 and the last of these rests on the baseline.
    EXPECT_EQ(bottom, 100 + tm.tmAscent - 1); // flat bottoms of H and E stand on the baseline
    int capital = bottom - top + 1;
    // With a character height of 40 the capitals must be 25 to 40 rows high.
    EXPECT_GT(capital, 40 * 6 / 10);
    EXPECT_LE(capital, 40);
}

TEST_F(TextTest, BoldIsWiderAndHasTheSameCell)
{
    SelectObject(dc, MakeFont(-16));
    int normal = Width(u"Video Capture");
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, MakeFont(-16, FW_BOLD));
    EXPECT_GT(Width(u"Video Capture"), normal);
    TEXTMETRICW bold{};
    GetTextMetricsW(dc, &bold);
    EXPECT_EQ(bold.tmWeight, FW_BOLD);
    EXPECT_EQ(bold.tmHeight - bold.tmInternalLeading, 16);
}

TEST_F(TextTest, ExtentsGrowWithTheTextAndWithTheFont)
{
    SelectObject(dc, MakeFont(-16));
    EXPECT_EQ(Width(u""), 0);
    EXPECT_LT(Width(u"Video"), Width(u"Video Capture"));
    // Advances simply add up: there is no kerning between the two letters and no rounding that
    // depends on the whole string.
    EXPECT_EQ(Width(u"ab"), Width(u"a") + Width(u"b"));
    int at16 = Width(u"Video Capture");
    // The layout scales the name font by this width: it must scale nearly linearly.
    SelectObject(dc, MakeFont(-32));
    EXPECT_NEAR(Width(u"Video Capture"), 2 * at16, at16 / 10);
    SelectObject(dc, MakeFont(-8));
    EXPECT_NEAR(Width(u"Video Capture"), at16 / 2, at16 / 10);
}

TEST_F(TextTest, FitCountAndPartialExtentsFollowTheMaximum)
{
    SelectObject(dc, MakeFont(-16));
    const std::u16string text = u"Video Capture";
    const int n = int(text.size());
    std::vector<int> dx(size_t(n), -1);
    SIZE size{};
    int fit = -1;
    // dx[i] receives the width of the first i + 1 characters, not the width of character i, so the
    // values must rise and the last one equals the whole extent.
    ASSERT_TRUE(GetTextExtentExPointW(dc, text.data(), n, 0, nullptr, dx.data(), &size));
    for (int i = 1; i < n; ++i)
        EXPECT_GT(dx[size_t(i)], dx[size_t(i - 1)]);
    EXPECT_EQ(dx.back(), size.cx); // without a fit count the maximum is ignored
    EXPECT_EQ(size.cx, Width(text));

    struct Case {
        int maxExtent;
        int fit;
    };
    // dx[4] is the width of five characters, so exactly that much room fits five and one pixel
    // less fits four. Less than the first character fits none, and -1 counts as no limit.
    const Case cases[] = {{dx[4], 5},   {dx[4] - 1, 4},     {0, 0}, {dx[0] - 1, 0},
                          {size.cx, n}, {size.cx + 100, n}, {-1, n}};
    for (const Case& c : cases) {
        std::vector<int> partial(size_t(n), -1);
        ASSERT_TRUE(GetTextExtentExPointW(dc, text.data(), n, c.maxExtent, &fit, partial.data(), &size));
        EXPECT_EQ(fit, c.fit) << "max " << c.maxExtent;
        // Only the entries of characters that fit are compared; the rest of partial says nothing.
        for (int i = 0; i < fit; ++i)
            EXPECT_EQ(partial[size_t(i)], dx[size_t(i)]);
        // The size is that of the whole string, even when only a part of it fits.
        EXPECT_EQ(size.cx, dx.back());
    }
}

// The box name of the graph view: a long name clipped 2 pixels inside its box.
TEST_F(TextTest, ClippedTextStaysInsideItsRectangle)
{
    SelectObject(dc, MakeFont(-16));
    SetBkMode(dc, TRANSPARENT);
    const std::u16string name = u"A filter with a much longer name than its box";
    RECT clip{22, 100, 72, 130}; // cuts through the "r" of "filter"
    ASSERT_TRUE(ExtTextOutW(dc, 22, 105, ETO_CLIPPED, &clip, name.data(), UINT(name.size()), nullptr));
    std::vector<POINT> ink = Marked();
    ASSERT_GT(ink.size(), 50u);
    bool reachesRight = false;
    for (POINT p : ink) {
        // Right and bottom are exclusive, so ink may reach column 71 and row 129.
        ASSERT_TRUE(p.x >= clip.left && p.x < clip.right && p.y >= clip.top && p.y < clip.bottom)
            << p.x << "," << p.y;
        // Ink in columns 69 to 71 shows that the glyph is cut at the edge. Leaving out the whole
        // character that crosses it would end the text earlier.
        reachesRight |= p.x >= clip.right - 3;
    }
    EXPECT_TRUE(reachesRight);
    // The same call without the flag runs on past the rectangle.
    ExtTextOutW(dc, 22, 105, 0, &clip, name.data(), UINT(name.size()), nullptr);
    // Marked still contains the ink of the clipped call, but that was found to lie left of
    // clip.right, so a pixel beyond it can only come from the second call.
    bool beyond = false;
    for (POINT p : Marked())
        beyond |= p.x >= clip.right;
    EXPECT_TRUE(beyond);
}

TEST_F(TextTest, BackgroundModesAndOpaqueRectangle)
{
    SelectObject(dc, MakeFont(-16));
    SetTextColor(dc, kBlack);
    // The setters return the previous value, so this also checks the default background colour.
    EXPECT_EQ(SetBkColor(dc, RGB(0, 255, 0)), kWhite);
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    ExtTextOutW(dc, 10, 10, 0, nullptr, u"i", 1, nullptr);
    EXPECT_EQ(Px(10, 10), RGB(0, 255, 0)); // the cell's corner gets the background

    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    ExtTextOutW(dc, 10, 50, 0, nullptr, u"i", 1, nullptr);
    EXPECT_EQ(Px(10, 50), kWhite);

    RECT r{100, 100, 140, 120};
    // ETO_OPAQUE fills the rectangle with the background colour even without text and although the
    // background mode is TRANSPARENT.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    EXPECT_EQ(Px(100, 100), RGB(0, 255, 0));
    EXPECT_EQ(Px(139, 119), RGB(0, 255, 0));
    EXPECT_EQ(Px(140, 120), kWhite);
    // Only TRANSPARENT (1) and OPAQUE (2) are modes; another value is refused with 0.
    EXPECT_EQ(SetBkMode(dc, 3), 0);
}

TEST_F(TextTest, TextColourIsBlendedOverTheBackground)
{
    SelectObject(dc, MakeFont(-24));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kRed);
    EXPECT_EQ(GetTextColor(dc), kRed);
    ExtTextOutW(dc, 10, 10, 0, nullptr, u"Wo", 2, nullptr);
    bool full = false, partial = false;
    for (POINT p : Marked()) {
        COLORREF c = Px(p.x, p.y);
        // Red and white share a full red channel, so blending changes just green and blue, and by
        // the same amount: half coverage gives about (255, 128, 128).
        EXPECT_EQ(GetRValue(c), 255); // red over white keeps full red
        EXPECT_EQ(GetGValue(c), GetBValue(c));
        full |= c == kRed;
        partial |= c != kRed;
    }
    EXPECT_TRUE(full);
    EXPECT_TRUE(partial); // anti-aliased edges
}

TEST_F(TextTest, GivenAdvancesPlaceEachCharacter)
{
    SelectObject(dc, MakeFont(-16));
    SetBkMode(dc, TRANSPARENT);
    const int dx[] = {40, 40, 40};
    ExtTextOutW(dc, 10, 10, 0, nullptr, u"lll", 3, dx);
    int columns = 0;
    for (int x = 0; x < width; ++x) {
        bool ink = false;
        for (int y = 10; y < 40; ++y)
            ink |= Px(x, y) != kWhite;
        // A column is counted where a run of ink begins, that is, when it has ink and the column
        // to its left has none. Testing x == 0 first keeps the lambda from reading column -1.
        if (ink && (x == 0 || [&] {
                for (int y = 10; y < 40; ++y)
                    if (Px(x - 1, y) != kWhite) return false;
                return true;
            }()))
            ++columns;
    }
    EXPECT_EQ(columns, 3);
    EXPECT_NE(Marked().back().x, 0);
    // The third character starts at 10 + 40 + 40 = 90.
    EXPECT_GT(Marked().back().x, 90);
}

TEST_F(TextTest, DrawTextCentresMeasuresAndHandlesPrefixes)
{
    SelectObject(dc, MakeFont(-16));
    RECT calc{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and sets the rectangle to the size of the text. The ampersand only
    // marks the next letter, so it adds no width unless DT_NOPREFIX is given.
    int height = DrawTextW(dc, u"&File", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    EXPECT_EQ(height, tm.tmHeight);
    EXPECT_EQ(calc.right, Width(u"File"));
    RECT noPrefix{0, 0, 0, 0};
    DrawTextW(dc, u"&File", -1, &noPrefix, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(noPrefix.right, Width(u"&File"));

    SetBkMode(dc, TRANSPARENT);
    RECT box{20, 20, 220, 80};
    DrawTextW(dc, u"OK", 2, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (POINT p : Marked()) {
        left = std::min<int>(left, p.x), right = std::max<int>(right, p.x);
        top = std::min<int>(top, p.y), bottom = std::max<int>(bottom, p.y);
    }
    EXPECT_NEAR((left + right) / 2, 120, 2);
    // The box centre is (120, 50). The vertical tolerance is wider because the cell is what gets
    // centred, and the ink of capitals does not sit in the middle of it.
    EXPECT_NEAR((top + bottom) / 2, 50, 4);

    // With DT_WORDBREAK the given width of 60 is the limit for each line, and the height grows
    // with the lines.
    RECT lines{0, 0, 60, 0};
    int wrapped = DrawTextW(dc, u"one two three four", -1, &lines, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_GE(wrapped, 2 * tm.tmHeight);
    EXPECT_LE(lines.right, 60);
    // Without DT_WORDBREAK the zero width does not matter. The carriage return and line feed count
    // as one break, giving two lines.
    RECT two{0, 0, 0, 0};
    EXPECT_EQ(DrawTextW(dc, u"a\r\nb", -1, &two, DT_CALCRECT), 2 * tm.tmHeight);
}

struct MulDivCase {
    int a, b, c, expected;
};

class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, RoundsHalfAwayFromZero)
{
    MulDivCase m = GetParam();
    // Halves go away from zero: 1 * 1 / 2 gives 1, and 7 * 1 / -2 = -3.5 gives -4. The result -1
    // also reports failure, for a zero divisor or a quotient that does not fit in an int, so it
    // looks the same as the rounded -0.5 of the case -1, 1, 2.
    EXPECT_EQ(MulDiv(m.a, m.b, m.c), m.expected) << m.a << " * " << m.b << " / " << m.c;
}

INSTANTIATE_TEST_SUITE_P(Table, MulDivTest,
                         ::testing::Values(MulDivCase{12, 96, 72, 16}, MulDivCase{-12, 96, 72, -16},
                                           MulDivCase{9, 96, 72, 12}, MulDivCase{8, 96, 72, 11}, // 10.67
                                           MulDivCase{1, 1, 2, 1}, MulDivCase{-1, 1, 2, -1},
                                           MulDivCase{3, 1, 2, 2}, MulDivCase{5, 1, 3, 2},
                                           MulDivCase{4, 1, 3, 1}, MulDivCase{7, 1, -2, -4},
                                           MulDivCase{-7, -1, 2, 4}, MulDivCase{0, 5, 3, 0},
                                           MulDivCase{1, 1, 0, -1},                        // division by zero
                                           MulDivCase{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, // wide product
                                           MulDivCase{INT_MAX, 2, 1, -1},                  // overflow
                                           MulDivCase{INT_MIN, 1, 1, INT_MIN}));

} // namespace
