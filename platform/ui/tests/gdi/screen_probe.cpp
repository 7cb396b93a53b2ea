// screen_probe: shows a known frame on the device screen and prints every
// input event it receives, one a line, until Quit, Close or a quiet spell.
//
//   screen_probe [QUIET_MS [GATE]]   (default 3000)
//
// GATE, a FIFO, makes the probe a program busy with its first stylus press:
// it handles the press only once the test opens GATE for writing (opening it
// for reading blocks until then), and then paints the green square white.
// Output: "presenter NAME", "ready", then "event KIND X Y KEY MS" lines (kind
// as numbered in screen_ext.h, MS since ready), then "end". The frame: the left half red, the
// right half blue, a green square from (100, 100) to (120, 120).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <platform/gdi.h>
#include <platform/screen_ext.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

void Fill(HDC dc, RECT r, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

} // namespace

int main(int argc, char** argv)
{
    int quietMs = argc > 1 ? std::atoi(argv[1]) : 3000;
    const char* gate = argc > 2 ? argv[2] : nullptr;
    int width = 0, height = 0;
    PlatformScreenSize(&width, &height);
    RECT all{0, 0, width, height};
    HDC dc = PlatformScreenCreateDC(POINT{0, 0}, &all, 1);
    Fill(dc, RECT{0, 0, width / 2, height}, RGB(255, 0, 0));
    Fill(dc, RECT{width / 2, 0, width, height}, RGB(0, 0, 255));
    Fill(dc, RECT{100, 100, 120, 120}, RGB(0, 255, 0));
    DeleteDC(dc);
    PlatformScreenPresent();
    std::printf("presenter %s\nready\n", PlatformScreenPresenterName());
    std::fflush(stdout);
    auto ready = std::chrono::steady_clock::now();
    int kind = 0, x = 0, y = 0;
    UINT key = 0;
    while (PlatformScreenWaitInput(quietMs, &kind, &x, &y, &key)) {
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ready);
        std::printf("event %d %d %d %u %lld\n", kind, x, y, key, static_cast<long long>(ms.count()));
        std::fflush(stdout);
        if (kind == 7 || kind == 8) break;
        if (kind == 3) PlatformScreenPresent(); // a right click asks for the frame again
        if (gate && kind == 0) {
            const int fd = open(gate, O_RDONLY); // returns once the test lets the press be handled
            if (fd >= 0) close(fd);
            gate = nullptr;
            HDC square = PlatformScreenCreateDC(POINT{0, 0}, &all, 1);
            Fill(square, RECT{100, 100, 120, 120}, RGB(255, 255, 255));
            DeleteDC(square);
            PlatformScreenPresent();
        }
    }
    std::printf("end\n");
    return 0;
}
