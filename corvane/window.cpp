/*
 * Ties a platform window to a Window object and routes its messages to virtual handlers. Create
 * passes the object to CreateWindowExW, WindowProc stores it in the window's extra bytes at
 * WM_CREATE, and later messages find it there and go to HandleMessage. WM_DESTROY cuts the tie and
 * posts the quit message. The class must be registered before Create, an order that InitInstance
 * follows.
 */
#include "window.h"

#include <platform/com.h>
#include <platform/gdi.h>

namespace corvane {

Window::Window(HINSTANCE instance, REFGUID classId) : instance_(instance)
{
    activation_.cbSize = sizeof activation_;
    if (classId != GUID_NULL) {
        char16_t text[CHARS_IN_GUID] = {};
        if (StringFromGUID2(classId, text, CHARS_IN_GUID) > 0) className_ = text;
    }
}

Window::~Window()
{
    if (hwnd_ && IsWindow(hwnd_)) {
        // With the pointer cleared, WindowProc gives the coming WM_DESTROY to DefWindowProcW, so
        // no quit message is posted this way.
        SetWindowLongPtrW(hwnd_, 0, 0);
        DestroyWindow(hwnd_);
    }
}

ATOM Window::RegisterWindowClass()
{
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WindowProc;
    wc.cbWndExtra = sizeof(LONG_PTR);  // the object pointer (4 bytes on the device)
    wc.hInstance = instance_;
    wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(IconId()));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = className_.c_str();
    return RegisterClassW(&wc);
}

HWND Window::Create()
{
    HWND hwnd = CreateWindowExW(0, className_.c_str(), title_.c_str(), 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance_, this);
    if (!hwnd) return nullptr;
    RECT window{};
    RECT bar{};
    // menuBar_ is already set, because WM_CREATE runs OnCreate inside CreateWindowExW. The window
    // gives up the bar's height: a bottom of 320 with a bar from 294 to 320 becomes 294.
    if (menuBar_ && GetWindowRect(hwnd, &window) && GetWindowRect(menuBar_, &bar)) {
        window.bottom -= bar.bottom - bar.top;
        MoveWindow(hwnd, window.left, window.top, window.right - window.left, window.bottom - window.top, FALSE);
    }
    return hwnd;
}

LRESULT CALLBACK Window::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(self));
        self->OnCreate();
        return 0;
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, 0));
    // Messages sent before WM_CREATE or after WM_DESTROY find no object and get default handling.
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_DESTROY) {
        SetWindowLongPtrW(hwnd, 0, 0);
        self->OnDestroy();
        PostQuitMessage(0);
        return 0;
    }
    return self->HandleMessage(hwnd, message, wParam, lParam);
}

LRESULT Window::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ACTIVATE:
        // The shell keeps state in activation_ between WM_ACTIVATE and WM_SETTINGCHANGE, so both
        // must pass the same record.
        SHHandleWMActivate(hwnd, wParam, lParam, &activation_, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(hwnd, &paint);
        OnPaint(dc);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_SETTINGCHANGE:
        SHHandleWMSettingChange(hwnd, wParam, lParam, &activation_);
        return 0;
    case WM_COMMAND:
        if (OnCommand(LOWORD(wParam), HIWORD(wParam), lParam) == 0) return 0;
        return DefWindowProcW(hwnd_, WM_COMMAND, wParam, lParam);
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

LRESULT Window::OnCommand(UINT id, UINT, LPARAM)
{
    if (id != kExitCommand) return 1;
    // By default WM_CLOSE destroys the window, which leads through WM_DESTROY to the end of the
    // message loop.
    SendMessageW(hwnd_, WM_CLOSE, 0, 0);
    return 0;
}

void Window::OnPaint(HDC) {}

void Window::OnCreate()
{
    SHMENUBARINFO info{};
    info.cbSize = sizeof info;
    info.hwndParent = hwnd_;
    info.nToolBarId = MenuBarId();
    info.hInstRes = instance_;
    menuBar_ = SHCreateMenuBar(&info) ? info.hwndMB : nullptr;
}

void Window::OnDestroy()
{
    if (hwnd_) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
}

int TopWindow::InitInstance(int showCommand)
{
    SHInitExtraControls();
    // Looks for a running instance by class and title, so both must be set before this call.
    if (HWND running = FindWindowW(className_.c_str(), title_.c_str())) {
        BringToFront(running);
        return 0;
    }
    if (RegisterWindowClass() == 0) return 0;
    if (!Create()) return 0;
    Show(showCommand);
    return 1;
}

void TopWindow::Show(int showCommand)
{
    ShowWindow(hwnd_, showCommand);
    UpdateWindow(hwnd_);
    BringToFront(hwnd_);
}

void TopWindow::BringToFront(HWND window)
{
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(window) | 1));
}

} // namespace corvane
