// The window system's hot paths: posting and retrieving messages, and a
// full-screen repaint composed from overlapping windows on the headless
// screen (invalidation, visible regions, erasing, presenting).
#include <platform/gdi.h>
#include <platform/winuser.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

LPCWSTR Class()
{
    static bool registered = [] {
        setenv("CORVANE_PRESENTER", "headless", 0);
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hbrBackground = CreateSolidBrush(RGB(200, 220, 240));
        wc.lpszClassName = u"BenchWindow";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return u"BenchWindow";
}

void Drain()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

void PostAndGet(benchmark::State& state)
{
    HWND hwnd = CreateWindowExW(0, Class(), u"", 0, 0, 30, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Drain();
    const int batch = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) PostMessageW(hwnd, WM_USER, WPARAM(i), 0);
        MSG msg;
        for (int i = 0; i < batch; ++i) GetMessageW(&msg, nullptr, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    DestroyWindow(hwnd);
    Drain();
}
BENCHMARK(PostAndGet)->Arg(1)->Arg(64);

// N overlapping top-level windows, each with four children; one repaint of
// the whole screen per iteration.
void RepaintScreen(benchmark::State& state)
{
    std::vector<HWND> windows;
    for (int i = 0; i < state.range(0); ++i) {
        HWND w = CreateWindowExW(0, Class(), u"", WS_VISIBLE, 10 * i, 26 + 12 * i, 160, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        for (int c = 0; c < 4; ++c)
            CreateWindowExW(0, Class(), u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 8 + 36 * c, 8, 30, 40, w, nullptr,
                            nullptr, nullptr);
        windows.push_back(w);
    }
    Drain();
    for (auto _ : state) {
        InvalidateRect(nullptr, nullptr, TRUE);
        Drain();
    }
    for (HWND w : windows) DestroyWindow(w);
    Drain();
}
BENCHMARK(RepaintScreen)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
