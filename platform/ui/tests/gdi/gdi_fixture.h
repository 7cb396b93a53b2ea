// A white screen and a DC over all of it, for painter tests that check pixels.
#pragma once

#include <gtest/gtest.h>
#include <platform/gdi.h>
#include <platform/screen_ext.h>
#include <vector>

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformScreenSize(&width, &height);
        RECT all{0, 0, width, height};
        dc = PlatformScreenCreateDC(POINT{0, 0}, &all, 1);
        ASSERT_NE(dc, nullptr);
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    void TearDown() override { DeleteDC(dc); }

    static COLORREF Px(int x, int y) { return PlatformScreenPixel(x, y); }
    // Every pixel of the screen, row by row.
    std::vector<COLORREF> Pixels() const
    {
        std::vector<COLORREF> all;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                all.push_back(PlatformScreenPixel(x, y));
        return all;
    }
    // The pixels that are not white, as (x, y) points.
    std::vector<POINT> Marked() const
    {
        std::vector<POINT> marked;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (PlatformScreenPixel(x, y) != kWhite) marked.push_back(POINT{x, y});
        return marked;
    }
    // Some colour in every pixel, so inversions and overdraws show.
    void PaintPattern()
    {
        for (int y = 0; y < height; y += 8)
            for (int x = 0; x < width; x += 8) {
                RECT r{x, y, x + 8, y + 8};
                HBRUSH brush = CreateSolidBrush(RGB(x * 7 % 256, y * 5 % 256, (x + y) % 256));
                FillRect(dc, &r, brush);
                DeleteObject(brush);
            }
    }

    int width = 0;
    int height = 0;
    HDC dc = nullptr;
};
