// Helpers of the window system tests: pumping the queue, a window class that
// records what it receives, and screen pixels.
#pragma once

#include <platform/gdi.h>
#include <platform/screen_ext.h>
#include <platform/winuser.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace wintest {

// The limit of a wait for something the test has set going: generous, since a
// loaded machine is slow; a passing test never waits this long.
inline constexpr int kLimitMs = 60000;

// Dispatches every message that is ready (and presents the screen).
inline void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps until the condition holds or the time is up; returns the condition.
inline bool PumpUntil(const std::function<bool()>& done, int ms = kLimitMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Pump();
    return true;
}

inline void PumpFor(int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

inline COLORREF Pixel(int x, int y) { return PlatformScreenPixel(x, y); }

inline void Tap(int x, int y)
{
    PlatformScreenInjectStylusDown(x, y);
    PlatformScreenInjectStylusUp(x, y);
}

// Runs a step after ms inside whatever loop is pumping (a modal dialog's or
// menu's too): a thread timer whose procedure the loop dispatches.
inline std::function<void()> g_step;
inline void CALLBACK StepProc(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    if (auto step = std::move(g_step)) step();
}
inline void Later(int ms, std::function<void()> step)
{
    g_step = std::move(step);
    SetTimer(nullptr, 0, UINT(ms), StepProc);
}

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A class whose windows log their messages into Recorder::log and fill with
// a solid colour. Handlers may be hooked per message.
struct Recorder {
    static inline std::vector<Received> log;
    static inline std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool*)> hook;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT m, WPARAM w, LPARAM l)
    {
        log.push_back(Received{hwnd, m, w, l});
        if (hook) {
            bool handled = false;
            LRESULT r = hook(hwnd, m, w, l, &handled);
            if (handled) return r;
        }
        return DefWindowProcW(hwnd, m, w, l);
    }

    static std::vector<UINT> Messages(HWND hwnd)
    {
        std::vector<UINT> out;
        for (const auto& r : log)
            if (!hwnd || r.hwnd == hwnd) out.push_back(r.message);
        return out;
    }

    static int Count(HWND hwnd, UINT message)
    {
        int n = 0;
        for (const auto& r : log)
            if (r.hwnd == hwnd && r.message == message) ++n;
        return n;
    }

    static const Received* Last(HWND hwnd, UINT message)
    {
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->hwnd == hwnd && it->message == message) return &*it;
        return nullptr;
    }
};

// Registers (once) a recording class with a solid background colour.
inline LPCWSTR RecorderClass(const char16_t* name, COLORREF color, UINT style = 0, int extra = 0)
{
    WNDCLASSW wc{};
    if (!GetClassInfoW(nullptr, name, &wc)) {
        wc.style = style;
        wc.lpfnWndProc = Recorder::Proc;
        wc.cbWndExtra = extra;
        wc.hbrBackground = CreateSolidBrush(color);
        wc.lpszClassName = name;
        RegisterClassW(&wc);
    }
    return name;
}

}  // namespace wintest
