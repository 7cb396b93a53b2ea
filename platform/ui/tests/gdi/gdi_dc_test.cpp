// DCs and objects: handle checks, selection, the state stack, clip lists,
// memory DCs and the device's capabilities.
#include "gdi_fixture.h"

#include <functional>

namespace {

using DcTest = ScreenTest;

// Runs one call after another on four kinds of bad handle: deleted, null, made up, and a live
// object that is not a DC. Each call must answer its own failure value, which is 0, FALSE, null or
// CLR_INVALID depending on the function.
TEST_F(DcTest, CallsOnAStaleOrForeignDcFailInsteadOfCrashing)
{
    RECT all{0, 0, width, height};
    HDC stale = PlatformScreenCreateDC(POINT{0, 0}, &all, 1);
    ASSERT_TRUE(DeleteDC(stale));
    EXPECT_FALSE(DeleteDC(stale));
    RECT r{0, 0, 10, 10};
    SIZE size{};
    TEXTMETRICW tm{};
    BITMAPINFO info{};
    // A valid 1 x 1, 32-bit picture, so StretchDIBits has only the DC to refuse.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t pixel = 0;
    for (HDC bad : {stale, static_cast<HDC>(nullptr), reinterpret_cast<HDC>(uintptr_t(0x12345)),
                    reinterpret_cast<HDC>(GetStockObject(WHITE_BRUSH))}) {
        EXPECT_EQ(FillRect(bad, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
        EXPECT_FALSE(Rectangle(bad, 0, 0, 5, 5));
        EXPECT_FALSE(Ellipse(bad, 0, 0, 5, 5));
        EXPECT_FALSE(MoveToEx(bad, 1, 1, nullptr));
        EXPECT_FALSE(LineTo(bad, 5, 5));
        EXPECT_FALSE(InvertRect(bad, &r));
        EXPECT_FALSE(ExtTextOutW(bad, 0, 0, 0, nullptr, u"x", 1, nullptr));
        EXPECT_FALSE(GetTextExtentPoint32W(bad, u"x", 1, &size));
        EXPECT_FALSE(GetTextMetricsW(bad, &tm));
        EXPECT_EQ(SelectObject(bad, GetStockObject(BLACK_PEN)), nullptr);
        EXPECT_EQ(SetROP2(bad, R2_NOT), 0);
        EXPECT_EQ(SetTextColor(bad, kRed), CLR_INVALID);
        EXPECT_EQ(SaveDC(bad), 0);
        EXPECT_FALSE(RestoreDC(bad, -1));
        EXPECT_EQ(GetDeviceCaps(bad, LOGPIXELSY), 0);
        EXPECT_EQ(StretchDIBits(bad, 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &info, DIB_RGB_COLORS, SRCCOPY), 0);
        EXPECT_EQ(GetPixel(bad, 0, 0), CLR_INVALID);
        EXPECT_EQ(DrawTextW(bad, u"x", 1, &r, DT_LEFT), 0);
    }
    // The fixture painted the screen white, so an empty list means no bad handle reached the
    // pixels.
    EXPECT_TRUE(Marked().empty());
}

// The DC is good here, so each failure comes from the missing pointer.
TEST_F(DcTest, NullPointerArgumentsFail)
{
    EXPECT_EQ(FillRect(dc, nullptr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    EXPECT_FALSE(InvertRect(dc, nullptr));
    EXPECT_FALSE(GetTextExtentExPointW(dc, u"abc", 3, 0, nullptr, nullptr, nullptr));
    SIZE size{};
    EXPECT_FALSE(GetTextExtentPoint32W(dc, nullptr, 3, &size));
    EXPECT_FALSE(ExtTextOutW(dc, 0, 0, 0, nullptr, nullptr, 3, nullptr));
    EXPECT_FALSE(GetTextMetricsW(dc, nullptr));
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
    EXPECT_FALSE(Polyline(dc, nullptr, 3));
    EXPECT_EQ(DrawTextW(dc, u"x", 1, nullptr, DT_LEFT), 0);
    // A null list fails because the count is 2; with a count of 0 it makes a valid DC that draws
    // nothing, as ADcWithAnEmptyClipListDrawsNothing shows.
    EXPECT_EQ(PlatformScreenCreateDC(POINT{0, 0}, nullptr, 2), nullptr);
}

TEST_F(DcTest, DeletedObjectsAreStaleButStockObjectsStay)
{
    HBRUSH brush = CreateSolidBrush(kRed);
    EXPECT_EQ(GetObjectType(brush), DWORD(OBJ_BRUSH));
    ASSERT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_EQ(GetObjectType(brush), 0u);
    RECT r{0, 0, 10, 10};
    EXPECT_EQ(FillRect(dc, &r, brush), 0);
    EXPECT_EQ(SelectObject(dc, brush), nullptr);

    // Deleting a stock object reports success but changes nothing: the same handle comes back and
    // still has a type.
    for (int stock : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, BLACK_PEN, WHITE_PEN, NULL_PEN, SYSTEM_FONT}) {
        HGDIOBJ object = GetStockObject(stock);
        ASSERT_NE(object, nullptr) << stock;
        EXPECT_TRUE(DeleteObject(object));
        EXPECT_EQ(GetStockObject(stock), object);
        EXPECT_NE(GetObjectType(object), 0u);
    }
    EXPECT_EQ(GetStockObject(9), nullptr);
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_DC));
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), DWORD(OBJ_PEN));
    EXPECT_EQ(GetObjectType(GetStockObject(SYSTEM_FONT)), DWORD(OBJ_FONT));
}

// The object lives on while the DC holds it; only the handle is gone.
TEST_F(DcTest, AnObjectDeletedWhileSelectedKeepsDrawingUntilReplaced)
{
    HBRUSH brush = CreateSolidBrush(kRed);
    HGDIOBJ previous = SelectObject(dc, brush);
    EXPECT_EQ(previous, GetStockObject(WHITE_BRUSH));
    ASSERT_TRUE(DeleteObject(brush));
    Rectangle(dc, 10, 10, 20, 20);
    // Rectangle outlines with the black pen, so the brush is checked at an inner pixel.
    EXPECT_EQ(Px(15, 15), kRed);
    EXPECT_EQ(SelectObject(dc, previous), brush); // the stale handle comes back, as selected
    Rectangle(dc, 30, 30, 40, 40);
    EXPECT_EQ(Px(35, 35), kWhite);
}

// Pen, brush and font have separate slots: selecting three in a row returns the default of each
// kind, not the object selected just before.
TEST_F(DcTest, SelectObjectAnswersThePreviousObjectOfEachKind)
{
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HBRUSH brush = CreateSolidBrush(kRed);
    LOGFONTW lf{};
    lf.lfHeight = -16;
    HFONT font = CreateFontIndirectW(&lf);
    EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, font), GetStockObject(SYSTEM_FONT));
    // Putting the stock objects back takes the test's own out of the DC before they are deleted
    // below.
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), pen);
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), brush);
    EXPECT_EQ(SelectObject(dc, GetStockObject(SYSTEM_FONT)), font);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr); // bitmaps go into memory DCs only
    for (HGDIOBJ o : {HGDIOBJ(pen), HGDIOBJ(brush), HGDIOBJ(font), HGDIOBJ(bitmap)})
        EXPECT_TRUE(DeleteObject(o));
    EXPECT_EQ(CreatePen(42, 1, kRed), nullptr);
}

// SaveDC returns the new depth. RestoreDC takes a negative number as relative to the top and a
// positive one as the depth to return to, and it pops that level too.
TEST_F(DcTest, SaveDcAndRestoreDcWalkTheStateStack)
{
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    EXPECT_EQ(SaveDC(dc), 1);
    SelectObject(dc, red);
    SetTextColor(dc, kRed);
    SetROP2(dc, R2_NOT);
    EXPECT_EQ(SaveDC(dc), 2);
    SetBkMode(dc, TRANSPARENT);
    SetROP2(dc, R2_XORPEN);
    EXPECT_EQ(SaveDC(dc), 3);

    ASSERT_TRUE(RestoreDC(dc, -1)); // back to the third save: nothing changed since
    EXPECT_EQ(GetROP2(dc), R2_XORPEN);
    // Level 2 was saved after R2_NOT and the red text but before TRANSPARENT, so the first two
    // return and the background mode is OPAQUE again.
    ASSERT_TRUE(RestoreDC(dc, 2));
    EXPECT_EQ(GetROP2(dc), R2_NOT);
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetTextColor(dc), kRed);
    EXPECT_FALSE(RestoreDC(dc, 2)); // popped with everything above it
    EXPECT_FALSE(RestoreDC(dc, 0));
    // Level 1 holds the untouched DC, so the defaults come back.
    ASSERT_TRUE(RestoreDC(dc, 1));
    EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
    EXPECT_EQ(GetTextColor(dc), kBlack);
    // The answer is the stock pen, not the red one, so selected objects are part of the saved
    // state.
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), GetStockObject(BLACK_PEN));
    // Level 1 was popped too, leaving the stack empty.
    EXPECT_FALSE(RestoreDC(dc, -1));
    DeleteObject(red);
}

// Right and bottom are exclusive, as in GDI: a piece from 40 to 140 holds column 139 but not 140.
bool Inside(POINT p, const std::vector<RECT>& rects)
{
    for (const RECT& r : rects)
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return true;
    return false;
}

// A window partly covered by others: its DC gets the visible pieces, which
// may touch or overlap, and nothing outside them is ever drawn.
TEST_F(DcTest, DrawingNeverLeavesTheClipListAndOverlapsAreDrawnOnce)
{
    // Screen coordinates. The second piece touches the first at row 90, and the third overlaps the
    // second.
    const std::vector<RECT> clip = {{40, 50, 140, 90}, {40, 90, 80, 200}, {60, 150, 160, 220}};
    // The origin is the window's corner, so logical (0, 0) is screen (40, 50) and every drawing
    // call below is shifted by that much.
    HDC window = PlatformScreenCreateDC(POINT{40, 50}, clip.data(), UINT(clip.size()));
    ASSERT_NE(window, nullptr);
    HBRUSH brush = CreateSolidBrush(kRed);
    SelectObject(window, brush);
    // Far larger than the window on all sides, so only the clip list can hold the fill back.
    RECT big{-1000, -1000, 1000, 1000};
    FillRect(window, &big, brush);
    Ellipse(window, -20, -20, 300, 300);
    MoveToEx(window, -500, -500, nullptr);
    LineTo(window, 700, 700);
    ExtTextOutW(window, 0, 120, 0, nullptr, u"Clipped text that runs far beyond the window", 44, nullptr);
    StretchDIBits(window, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, DIB_RGB_COLORS, SRCCOPY);
    for (POINT p : Marked())
        ASSERT_TRUE(Inside(p, clip)) << p.x << "," << p.y;
    EXPECT_EQ(Px(40, 50), kBlack); // the line passes through the origin...
    // The last pixel of the third piece, whose exclusive corner is (160, 220).
    EXPECT_EQ(Px(159, 219), kRed); // ...and the fill reaches every piece
    EXPECT_EQ(Px(45, 195), kRed);

    // Rows 150..200 of columns 60..80 lie in two pieces: inverted once only.
    RECT all{-1000, -1000, 1000, 1000};
    InvertRect(window, &all);
    // Inverting red gives cyan; a second inversion would turn it back to red.
    EXPECT_EQ(Px(70, 160), RGB(0, 255, 255));
    EXPECT_EQ(GetPixel(window, 30, 110), RGB(0, 255, 255)); // logical point of (70, 160)
    RECT box{};
    // The box encloses all pieces in logical units: screen 40..160 by 50..220, less the origin, is
    // 0..120 by 0..170.
    EXPECT_EQ(GetClipBox(window, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 120);
    EXPECT_EQ(box.bottom, 170);
    DeleteDC(window);
    DeleteObject(brush);
}

TEST_F(DcTest, ADcWithAnEmptyClipListDrawsNothing)
{
    HDC hidden = PlatformScreenCreateDC(POINT{0, 0}, nullptr, 0);
    ASSERT_NE(hidden, nullptr);
    RECT r{0, 0, 100, 100};
    // Drawing that is clipped away entirely still counts as success.
    EXPECT_TRUE(FillRect(hidden, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    Rectangle(hidden, 0, 0, 50, 50);
    EXPECT_TRUE(Marked().empty());
    DeleteDC(hidden);
}

TEST_F(DcTest, IntersectAndExcludeClipRectNarrowTheDcUntilRestored)
{
    SaveDC(dc);
    EXPECT_EQ(IntersectClipRect(dc, 10, 10, 50, 50), SIMPLEREGION);
    // Cutting a hole out of the single rectangle leaves a region that one rectangle cannot
    // describe.
    EXPECT_EQ(ExcludeClipRect(dc, 20, 20, 30, 30), COMPLEXREGION);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(Px(10, 10), kBlack);
    EXPECT_EQ(Px(49, 49), kBlack);
    EXPECT_EQ(Px(50, 50), kWhite);
    EXPECT_EQ(Px(25, 25), kWhite);
    // The 40 x 40 square less the 10 x 10 hole leaves 1500 pixels.
    EXPECT_EQ(Marked().size(), 40u * 40u - 100u);
    RestoreDC(dc, -1);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // This point lies outside the narrowed clip, so black here proves that RestoreDC brought back
    // the full one.
    EXPECT_EQ(Px(100, 100), kBlack);
    // Left equals right, so nothing is left to draw in.
    EXPECT_EQ(IntersectClipRect(dc, 5, 5, 5, 50), NULLREGION);
}

TEST_F(DcTest, MemoryDcDrawsOffScreenAndBitBltCopiesItOn)
{
    HDC memory = CreateCompatibleDC(dc);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(GetObjectType(memory), DWORD(OBJ_MEMDC));
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 20, 10);
    // The bitmap selected first is kept so that it can go back before the test's own is deleted.
    HGDIOBJ initial = SelectObject(memory, bitmap);
    ASSERT_NE(initial, nullptr);
    RECT r{0, 0, 20, 10};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(memory, &r, red);
    // A blue last pixel shows whether the copy lines up at the far corner: (19, 9) must land on
    // (119, 109).
    SetPixel(memory, 19, 9, RGB(0, 0, 255));
    RECT outside{20, 0, 40, 10};
    FillRect(memory, &outside, red); // beyond the bitmap: nothing
    EXPECT_TRUE(Marked().empty());

    ASSERT_TRUE(BitBlt(dc, 100, 100, 20, 10, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(Px(100, 100), kRed);
    EXPECT_EQ(Px(119, 109), RGB(0, 0, 255));
    EXPECT_EQ(Px(120, 100), kWhite);
    // All 20 x 10 pixels count, since both red and blue differ from white.
    EXPECT_EQ(Marked().size(), 200u);

    // Scrolling within the screen: the source is read before it is overwritten.
    ASSERT_TRUE(BitBlt(dc, 105, 100, 20, 10, dc, 100, 100, SRCCOPY));
    // The copy moves five columns right over its own source. Going left to right in place would
    // overwrite column 119 with red before it was read, and the blue pixel would be lost.
    EXPECT_EQ(Px(124, 109), RGB(0, 0, 255));
    EXPECT_EQ(Px(123, 109), kRed);
    EXPECT_FALSE(BitBlt(dc, 0, 0, 5, 5, nullptr, 0, 0, SRCCOPY));

    // Releases the bitmap from the memory DC before both are deleted.
    SelectObject(memory, initial);
    DeleteObject(bitmap);
    DeleteObject(red);
    EXPECT_TRUE(DeleteDC(memory));
}

// The font code turns points into pixels with a fixed 96, which matches the density reported here.
TEST_F(DcTest, DeviceCapsAnswerNinetySixDotsPerInchAndTheScreenSize)
{
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), width);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), height);
    // Pins the screen size that the fixed coordinates in these tests have to fit.
    EXPECT_EQ(width, 240);
    EXPECT_EQ(height, 320);
}

} // namespace
