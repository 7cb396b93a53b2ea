// Painter: one repaint of the graph view's client area (240 x 268: 20 boxes
// with their names in a 12-point font, 40 pin circles, 20 lines, as the
// viewer draws them) and the video renderer's blit of a 176 x 144 RGB565
// frame scaled into a 240 x 180 window. Runs on the headless screen.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <platform/gdi.h>
#include <platform/screen_ext.h>
#include <string>
#include <vector>

namespace {

const char16_t* const kNames[] = {
    u"Video Capture",  u"Tarn Monitor",   u"Serial to File", u"Serial from file", u"Video Renderer",
    u"Audio Renderer", u"Media Splitter", u"Video Decoder",  u"Audio Decoder",    u"Smart Tee"};

HDC ClientDc()
{
    RECT client{0, 26, 240, 294}; // under the top bar, above the menu bar
    return PlatformScreenCreateDC(POINT{0, 26}, &client, 1);
}

// Four rows of five boxes on the layout's grid for 240 x 268: pitch 48 x 67,
// margins 9 x 13, boxes 30 x 41; one input and one output pin a box.
void PaintGraph(HDC dc, HFONT font, HBRUSH fill, HBRUSH red, HBRUSH black)
{
    RECT client{0, 0, 240, 268};
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HGDIOBJ oldFont = SelectObject(dc, font);
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    for (int i = 0; i < 20; ++i) {
        int left = 9 + (i % 5) * 48, top = 13 + (i / 5) * 67;
        RECT box{left, top, left + 30, top + 41};
        Rectangle(dc, box.left, box.top, box.right, box.bottom);
        for (int side = 0; side < 2; ++side) {
            int x = side ? box.right : box.left, y = box.top + 20;
            HGDIOBJ before = SelectObject(dc, (i + side) % 2 ? red : black);
            Ellipse(dc, x - 5, y - 5, x + 5, y + 5);
            SelectObject(dc, before);
        }
        const char16_t* name = kNames[i % 10];
        int length = int(std::char_traits<char16_t>::length(name));
        SIZE size{};
        GetTextExtentExPointW(dc, name, length, 0, nullptr, nullptr, &size);
        int ih = std::max(2, int((30 - size.cx) / 2)), iv = std::max(2, int((41 - size.cy) / 2));
        RECT clip{box.left + ih, box.top + iv, box.right - ih, box.bottom - iv};
        ExtTextOutW(dc, clip.left, clip.top, ETO_CLIPPED, &clip, name, UINT(length), nullptr);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    for (int i = 0; i < 20; ++i) {
        int from = i % 20, to = (i * 7 + 3) % 20;
        MoveToEx(dc, 9 + (from % 5) * 48 + 30, 13 + (from / 5) * 67 + 20, nullptr);
        LineTo(dc, 9 + (to % 5) * 48, 13 + (to / 5) * 67 + 20);
    }
    SelectObject(dc, oldPen);
}

void BM_RepaintGraphArea(benchmark::State& state)
{
    HDC dc = ClientDc();
    LOGFONTW lf{};
    lf.lfHeight = -MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72);
    HFONT font = CreateFontIndirectW(&lf);
    HBRUSH fill = CreateSolidBrush(RGB(128, 80, 0)), red = CreateSolidBrush(RGB(255, 0, 0)),
           black = CreateSolidBrush(RGB(0, 0, 0));
    for (auto _ : state)
        PaintGraph(dc, font, fill, red, black);
    for (HGDIOBJ o : {HGDIOBJ(font), HGDIOBJ(fill), HGDIOBJ(red), HGDIOBJ(black)})
        DeleteObject(o);
    DeleteDC(dc);
}
BENCHMARK(BM_RepaintGraphArea)->Unit(benchmark::kMillisecond);

void BM_VideoFrameBlit(benchmark::State& state)
{
    HDC dc = ClientDc();
    const int w = 176, h = 144;
    std::vector<uint16_t> frame(size_t(w) * h);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint16_t(i * 2654435761u >> 7);
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{{sizeof(BITMAPINFOHEADER), w, h, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0}, {0xF800, 0x07E0, 0x001F}};
    for (auto _ : state)
        StretchDIBits(dc, 0, 40, 240, 180, 0, 0, w, h, frame.data(), reinterpret_cast<BITMAPINFO*>(&info),
                      DIB_RGB_COLORS, SRCCOPY);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    DeleteDC(dc);
}
BENCHMARK(BM_VideoFrameBlit)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("CORVANE_PRESENTER", "headless", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
