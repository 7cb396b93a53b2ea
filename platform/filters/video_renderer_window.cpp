// The video renderer's window: its class, procedure, frame store and painting.
#include "video_renderer_window.h"

#include <atomic>
#include <cstring>
#include <framework/module_state.h>
#include <mutex>
#include <new>
#include <platform/gdi.h>
#include <platform/kernel.h>
#include <utility>

namespace stockfilters {
namespace {

constexpr const WCHAR* kClassName = u"VideoRenderer";
constexpr const WCHAR* kDefaultCaption = u"ActiveMovie Window";
// Requests a window takes from other threads.
constexpr UINT kDestroySelf = WM_APP + 1;
constexpr UINT kShowSelf = WM_APP + 2;

} // namespace

// What the window procedure reads: the frame shown, the border colour and
// the message drain. Shared by the VideoWindow and its window.
class FrameStore {
public:
    void Submit(const VideoFormat& format, const BYTE* bits);
    void Paint(HDC dc, const RECT& client);

    std::atomic<COLORREF> border{RGB(0, 0, 0)};
    std::atomic<HWND> drain{nullptr};

private:
    struct Frame {
        VideoFormat format;
        std::unique_ptr<BYTE[]> bits;
        size_t capacity = 0;
    };

    // Locks, in this order: 1. submitLock_ guards spare_ (one submitter at a
    // time, the copy made under it); 2. frameLock_ guards front_ and
    // hasFrame_, held only to swap and to paint.
    std::mutex submitLock_;
    Frame spare_;
    std::mutex frameLock_;
    Frame front_;
    bool hasFrame_ = false;
};

void FrameStore::Submit(const VideoFormat& format, const BYTE* bits)
{
    std::lock_guard<std::mutex> submit(submitLock_);
    if (spare_.capacity < format.imageSize) {
        spare_.bits.reset(new (std::nothrow) BYTE[format.imageSize]);
        spare_.capacity = spare_.bits ? format.imageSize : 0;
        if (!spare_.bits) return; // out of memory: the old frame stays
    }
    std::memcpy(spare_.bits.get(), bits, format.imageSize);
    spare_.format = format;
    std::lock_guard<std::mutex> frame(frameLock_);
    std::swap(front_, spare_);
    hasFrame_ = true;
}

void FrameStore::Paint(HDC dc, const RECT& client)
{
    std::lock_guard<std::mutex> frame(frameLock_);
    int width = client.right - client.left, height = client.bottom - client.top;
    if (!hasFrame_) {
        HBRUSH brush = CreateSolidBrush(border.load());
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        return;
    }
    const VideoFormat& f = front_.format;
    StretchDIBits(dc, client.left, client.top, width, height, 0, 0, f.width, f.height, front_.bits.get(),
                  f.Info(), DIB_RGB_COLORS, SRCCOPY);
}

namespace {

// The class is registered while any window of it lives, and unregistered
// with the last one: the module may be unloaded and loaded again elsewhere.
std::mutex g_classLock; // guards g_windows and the registration
int g_windows = 0;

LRESULT CALLBACK VideoWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

bool AcquireClass()
{
    std::lock_guard<std::mutex> guard(g_classLock);
    if (g_windows == 0) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = VideoWindowProc;
        wc.hInstance = framework::ModuleHandle();
        wc.lpszClassName = kClassName;
        if (!RegisterClassW(&wc)) return false;
    }
    ++g_windows;
    return true;
}

void ReleaseClass()
{
    std::lock_guard<std::mutex> guard(g_classLock);
    if (--g_windows == 0) UnregisterClassW(kClassName, framework::ModuleHandle());
}

bool IsInput(UINT message)
{
    return (message >= WM_KEYDOWN && message <= WM_CHAR) ||
           (message >= WM_MOUSEMOVE && message <= WM_LBUTTONDBLCLK);
}

std::shared_ptr<FrameStore>* StoreOf(HWND hwnd)
{
    return reinterpret_cast<std::shared_ptr<FrameStore>*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
}

void PaintWindow(HWND hwnd, FrameStore* store)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(hwnd, &client);
    if (store) store->Paint(dc, client);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK VideoWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    std::shared_ptr<FrameStore>* holder = StoreOf(hwnd);
    FrameStore* store = holder ? holder->get() : nullptr;
    if (store && IsInput(message)) {
        if (HWND drain = store->drain.load()) {
            PostMessageW(drain, message, wParam, lParam);
            return 0;
        }
    }
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // WM_PAINT covers the whole client area
    case WM_PAINT:
        PaintWindow(hwnd, store);
        return 0;
    case WM_KEYDOWN:
        // Back (Escape) on a stand-alone window leaves it as the device
        // leaves a full-screen window: it goes behind the program windows,
        // which come forward under the top bar again; the top bar's window
        // list brings it back.
        if (wParam == VK_TBACK && !GetParent(hwnd)) {
            SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_CLOSE: // the user closed it: hide; the filter decides when it goes
        ShowWindow(hwnd, SW_HIDE);
        return 0;
    case kShowSelf:
        ShowWindow(hwnd, SW_SHOW);
        return 0;
    case kDestroySelf:
        DestroyWindow(hwnd);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWL_USERDATA, 0);
        delete holder;
        framework::CountObjectDestroyed();
        ReleaseClass();
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace

VideoWindow::VideoWindow() : store_(std::make_shared<FrameStore>()) {}

VideoWindow::~VideoWindow()
{
    Destroy();
}

bool VideoWindow::Create()
{
    std::lock_guard<std::mutex> guard(createLock_);
    if (Handle()) return true;
    if (!AcquireClass()) return false;
    auto* holder = new (std::nothrow) std::shared_ptr<FrameStore>(store_);
    if (!holder) {
        ReleaseClass();
        return false;
    }
    framework::CountObjectCreated(); // undone at WM_NCDESTROY, or below
    HWND hwnd = CreateWindowExW(0, kClassName, kDefaultCaption, WS_OVERLAPPED | WS_CLIPSIBLINGS,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                framework::ModuleHandle(), holder);
    hwnd_.store(hwnd, std::memory_order_release);
    if (hwnd) return true;
    // Our procedure never refuses WM_NCCREATE or WM_CREATE, so a failure came
    // before the window existed and WM_NCDESTROY will not undo this.
    delete holder;
    framework::CountObjectDestroyed();
    ReleaseClass();
    return false;
}

void VideoWindow::Destroy()
{
    HWND hwnd = hwnd_.exchange(nullptr);
    if (!hwnd) return;
    if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
        DestroyWindow(hwnd);
    } else {
        PostMessageW(hwnd, kDestroySelf, 0, 0);
    }
}

void VideoWindow::ShowFrame(const VideoFormat& format, const BYTE* bits)
{
    store_->Submit(format, bits);
    if (HWND hwnd = Handle()) InvalidateRect(hwnd, nullptr, FALSE);
}

void VideoWindow::ShowSoon()
{
    if (HWND hwnd = Handle()) PostMessageW(hwnd, kShowSelf, 0, 0);
}

void VideoWindow::SetBorderColor(COLORREF color)
{
    store_->border.store(color);
    if (HWND hwnd = Handle()) InvalidateRect(hwnd, nullptr, FALSE);
}

COLORREF VideoWindow::BorderColor() const
{
    return store_->border.load();
}

void VideoWindow::SetMessageDrain(HWND drain)
{
    store_->drain.store(drain);
}

HWND VideoWindow::MessageDrain() const
{
    return store_->drain.load();
}

} // namespace stockfilters
