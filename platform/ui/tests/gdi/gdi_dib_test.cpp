// StretchDIBits: 16-, 24-, 32- and 8-bit pictures, bottom-up and top-down,
// one to one and scaled, land the right colours in the right places.
#include "gdi_fixture.h"

#include <cstring>

namespace {

// A picture of 2 x 2 in display order: top-left red, top-right green,
// bottom-left blue, bottom-right white.
constexpr COLORREF kTopLeft = kRed, kTopRight = RGB(0, 255, 0), kBottomLeft = RGB(0, 0, 255),
                   kBottomRight = kWhite;

// A BITMAPINFO with room for three masks or a small palette.
struct Info {
    BITMAPINFOHEADER header;
    uint32_t extra[4];
};

Info MakeInfo(int width, int height, int bits, DWORD compression = BI_RGB)
{
    Info info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(bits);
    info.header.biCompression = compression;
    return info;
}

uint16_t Rgb565(COLORREF c)
{
    return uint16_t((GetRValue(c) >> 3) << 11 | (GetGValue(c) >> 2) << 5 | GetBValue(c) >> 3);
}
uint16_t Rgb555(COLORREF c)
{
    return uint16_t((GetRValue(c) >> 3) << 10 | (GetGValue(c) >> 3) << 5 | GetBValue(c) >> 3);
}

// Rows in memory order: bottom-up pictures store the bottom row first.
std::vector<uint8_t> Rows16(bool bottomUp, uint16_t (*pack)(COLORREF))
{
    uint16_t top[2] = {pack(kTopLeft), pack(kTopRight)}, bottom[2] = {pack(kBottomLeft), pack(kBottomRight)};
    std::vector<uint8_t> bits(8);
    std::memcpy(bits.data(), bottomUp ? bottom : top, 4);
    std::memcpy(bits.data() + 4, bottomUp ? top : bottom, 4);
    return bits;
}

// Three pixels a row (9 bytes, padded to 12): the third column repeats the second.
std::vector<uint8_t> Rows24(bool bottomUp)
{
    auto bgr = [](COLORREF c, uint8_t* p) { p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c); };
    std::vector<uint8_t> bits(24, 0xEE);
    uint8_t* first = bits.data();
    uint8_t* second = bits.data() + 12;
    uint8_t* top = bottomUp ? second : first;
    uint8_t* bottom = bottomUp ? first : second;
    bgr(kTopLeft, top), bgr(kTopRight, top + 3), bgr(kTopRight, top + 6);
    bgr(kBottomLeft, bottom), bgr(kBottomRight, bottom + 3), bgr(kBottomRight, bottom + 6);
    return bits;
}

class DibTest : public ScreenTest {
protected:
    void ExpectQuadrants(int x, int y, int cell)
    {
        EXPECT_EQ(Px(x, y), kTopLeft);
        EXPECT_EQ(Px(x + cell - 1, y + cell - 1), kTopLeft);
        EXPECT_EQ(Px(x + cell, y), kTopRight);
        EXPECT_EQ(Px(x, y + cell), kBottomLeft);
        EXPECT_EQ(Px(x + 2 * cell - 1, y + 2 * cell - 1), kBottomRight);
    }
    void Blit(int x, int y, int w, int h, const void* bits, const Info& info, int srcW = 2, int srcH = 2)
    {
        EXPECT_EQ(StretchDIBits(dc, x, y, w, h, 0, 0, srcW, srcH, bits,
                                reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY),
                  srcH);
    }
};

TEST_F(DibTest, Rgb565BitfieldsBottomUpAndTopDown)
{
    for (bool bottomUp : {true, false}) {
        Info info = MakeInfo(2, bottomUp ? 2 : -2, 16, BI_BITFIELDS);
        info.extra[0] = 0xF800, info.extra[1] = 0x07E0, info.extra[2] = 0x001F;
        std::vector<uint8_t> bits = Rows16(bottomUp, Rgb565);
        int x = bottomUp ? 10 : 60;
        Blit(x, 10, 2, 2, bits.data(), info);
        ExpectQuadrants(x, 10, 1);
        Blit(x, 50, 8, 8, bits.data(), info); // scaled four times
        ExpectQuadrants(x, 50, 4);
    }
}

TEST_F(DibTest, SixteenBitsUnderBiRgbAre555)
{
    Info info = MakeInfo(2, 2, 16);
    std::vector<uint8_t> bits = Rows16(true, Rgb555);
    Blit(10, 10, 2, 2, bits.data(), info);
    ExpectQuadrants(10, 10, 1);
}

TEST_F(DibTest, Rgb24RowsArePaddedToFourBytes)
{
    for (bool bottomUp : {true, false}) {
        Info info = MakeInfo(3, bottomUp ? 2 : -2, 24);
        std::vector<uint8_t> bits = Rows24(bottomUp);
        int x = bottomUp ? 10 : 60;
        Blit(x, 10, 6, 4, bits.data(), info, 3, 2);
        ExpectQuadrants(x, 10, 2);
        EXPECT_EQ(Px(x + 5, 10), kTopRight);
        EXPECT_EQ(Px(x + 6, 10), kWhite);
    }
}

TEST_F(DibTest, ThirtyTwoAndEightBitPictures)
{
    Info info = MakeInfo(2, -2, 32);
    uint32_t pixels[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF}; // 0x00RRGGBB is BGRX in memory
    Blit(10, 10, 2, 2, pixels, info);
    ExpectQuadrants(10, 10, 1);

    Info paletted = MakeInfo(2, -2, 8);
    paletted.header.biClrUsed = 4;
    const RGBQUAD palette[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
    std::memcpy(paletted.extra, palette, sizeof palette);
    const uint8_t indexes[8] = {0, 1, 0, 0, 2, 3, 0, 0}; // rows padded to four bytes
    Blit(60, 10, 2, 2, indexes, paletted);
    ExpectQuadrants(60, 10, 1);
}

// The video renderer's case: 176 x 144 into 240 x 180, every pixel covered and
// the picture's corners at the window's corners.
TEST_F(DibTest, VideoFrameScaledIntoItsWindow)
{
    const int w = 176, h = 144;
    std::vector<uint16_t> frame(size_t(w) * h, Rgb565(RGB(0, 0, 255)));
    frame[0] = Rgb565(kRed);                                     // bottom-left (bottom-up)
    frame[size_t(h - 1) * w + (w - 1)] = Rgb565(RGB(0, 255, 0)); // top-right
    Info info = MakeInfo(w, h, 16, BI_BITFIELDS);
    info.extra[0] = 0xF800, info.extra[1] = 0x07E0, info.extra[2] = 0x001F;
    ASSERT_EQ(StretchDIBits(dc, 0, 20, 240, 180, 0, 0, w, h, frame.data(),
                            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY),
              h);
    EXPECT_EQ(Px(0, 199), kRed);
    EXPECT_EQ(Px(239, 20), RGB(0, 255, 0));
    EXPECT_EQ(Px(120, 100), RGB(0, 0, 255));
    EXPECT_EQ(Px(0, 19), kWhite);
    EXPECT_EQ(Px(0, 200), kWhite);
    size_t covered = 0;
    for (POINT p : Marked())
        covered += p.y >= 20 && p.y < 200 ? 1 : 0;
    EXPECT_EQ(covered, 240u * 180u);
}

TEST_F(DibTest, MirroredAndPartialSources)
{
    Info info = MakeInfo(2, -2, 32);
    uint32_t pixels[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    // A negative destination width mirrors left and right.
    ASSERT_EQ(StretchDIBits(dc, 12, 10, -2, 2, 0, 0, 2, 2, pixels, reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS, SRCCOPY),
              2);
    EXPECT_EQ(Px(10, 10), kTopRight);
    EXPECT_EQ(Px(11, 10), kTopLeft);
    // The source's second column only, stretched over four pixels.
    StretchDIBits(dc, 20, 10, 4, 2, 1, 0, 1, 2, pixels, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                  SRCCOPY);
    EXPECT_EQ(Px(20, 10), kTopRight);
    EXPECT_EQ(Px(23, 11), kBottomRight);
    // A source rectangle partly outside the picture leaves those pixels alone.
    StretchDIBits(dc, 40, 10, 4, 2, 0, 0, 4, 2, pixels, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                  SRCCOPY);
    EXPECT_EQ(Px(41, 10), kTopRight);
    EXPECT_EQ(Px(42, 10), kWhite);
}

TEST_F(DibTest, BadPicturesAndArgumentsAreRefused)
{
    uint32_t pixels[4] = {};
    auto blit = [&](const Info& info, const void* bits = nullptr, UINT usage = DIB_RGB_COLORS,
                    DWORD rop = SRCCOPY) {
        return StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits ? bits : pixels,
                             reinterpret_cast<const BITMAPINFO*>(&info), usage, rop);
    };
    EXPECT_EQ(blit(MakeInfo(2, 2, 4)), 0);     // 4 bits a pixel: not read
    EXPECT_EQ(blit(MakeInfo(2, 2, 32, 1)), 0); // a compressed picture
    EXPECT_EQ(blit(MakeInfo(0, 2, 32)), 0);
    EXPECT_EQ(blit(MakeInfo(2, 0, 32)), 0);
    EXPECT_EQ(blit(MakeInfo(1 << 20, 2, 32)), 0);
    Info small = MakeInfo(2, 2, 32);
    small.header.biSize = 12;
    EXPECT_EQ(blit(small), 0);
    EXPECT_EQ(blit(MakeInfo(2, 2, 32), nullptr, 1), 0); // palette indexes
    EXPECT_EQ(blit(MakeInfo(2, 2, 32), nullptr, DIB_RGB_COLORS, 0x00EE0086), 0);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, nullptr, nullptr, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_TRUE(Marked().empty());
}

} // namespace
