// Window longs, window text and the default window procedure.
//
// LONG is 32 bits here while procedures, instances and user data are
// pointers. GetWindowLongPtrW/SetWindowLongPtrW reach every slot. The 32-bit
// GetWindowLongW/SetWindowLongW refuse the code-pointer slots (GWL_WNDPROC,
// GWL_HINSTANCE, a dialog's DWL_DLGPROC) with ERROR_INVALID_INDEX and 0, as a
// 64-bit device does, since a truncated procedure would crash when called;
// GWL_USERDATA and the extra bytes are read and written as 32-bit values
// (the low half, sign-extended on write).
#include "ui/window/builtin.h"
#include "ui/window/paint.h"
#include "ui/window/text.h"
#include "ui/window/window_directory.h"

#include <platform/gdi.h>
#include <platform/kernel.h>

#include <cstring>

using namespace platform;
using namespace platform::ui;

namespace {

bool IsDialogLocked(const Window* w) { return w->cls && w->cls->proc == DialogProc; }

template <class T>
bool ExtraSlot(Window* w, int index, T** slot)
{
    if (index < 0 || size_t(index) + sizeof(T) > w->extra.size()) {
        Fail(ERROR_INVALID_INDEX);
        return false;
    }
    *slot = reinterpret_cast<T*>(w->extra.data() + index);
    return true;
}

template <class T>
T ReadExtra(Window* w, int index)
{
    T* slot;
    if (!ExtraSlot(w, index, &slot)) return 0;
    T value;
    std::memcpy(&value, slot, sizeof value);
    return value;
}

template <class T>
T WriteExtra(Window* w, int index, T value)
{
    T* slot;
    if (!ExtraSlot(w, index, &slot)) return 0;
    T old;
    std::memcpy(&old, slot, sizeof old);
    std::memcpy(slot, &value, sizeof value);
    return old;
}

LONG_PTR GetLongLocked(Window* w, int index, bool wide)
{
    switch (index) {
    case GWL_WNDPROC: return LONG_PTR(w->proc);
    case GWL_HINSTANCE: return LONG_PTR(w->instance);
    case GWL_ID: return w->id;
    case GWL_STYLE: return LONG_PTR(LONG(w->style));
    case GWL_EXSTYLE: return LONG_PTR(LONG(w->exStyle));
    case GWL_USERDATA: return w->userData;
    default: return wide ? ReadExtra<LONG_PTR>(w, index) : ReadExtra<LONG>(w, index);
    }
}

LONG_PTR SetLongLocked(Window* w, int index, LONG_PTR value, bool wide)
{
    LONG_PTR old;
    switch (index) {
    case GWL_WNDPROC: old = LONG_PTR(w->proc); w->proc = WNDPROC(value); return old;
    case GWL_HINSTANCE: old = LONG_PTR(w->instance); w->instance = HINSTANCE(value); return old;
    case GWL_ID: old = w->id; w->id = value; return old;
    case GWL_STYLE: old = LONG(w->style); w->style = DWORD(value); return old;
    case GWL_EXSTYLE: old = LONG(w->exStyle); w->exStyle = DWORD(value); return old;
    case GWL_USERDATA: old = w->userData; w->userData = value; return old;
    default: return wide ? WriteExtra<LONG_PTR>(w, index, value) : WriteExtra<LONG>(w, index, LONG(value));
    }
}

bool CodePointerSlot(Window* w, int index)
{
    return index == GWL_WNDPROC || index == GWL_HINSTANCE || (IsDialogLocked(w) && index == DWL_DLGPROC);
}

LRESULT EraseBackground(HWND hwnd, HDC dc)
{
    HBRUSH brush;
    RECT client;
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(hwnd);
        if (!w || !w->cls->background) return 0;
        brush = ClassBrush(w->cls->background);
        client = ClientRectLocked(w);
    }
    FillRect(dc, &client, brush);
    return 1;
}

}  // namespace

PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND hwnd, int index)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    if (!w) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return GetLongLocked(w, index, true);
}

PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    if (!w) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return SetLongLocked(w, index, value, true);
}

PLATFORM_API LONG GetWindowLongW(HWND hwnd, int index)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    if (!w) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (CodePointerSlot(w, index)) {
        Fail(ERROR_INVALID_INDEX);
        return 0;
    }
    return LONG(GetLongLocked(w, index, false));
}

PLATFORM_API LONG SetWindowLongW(HWND hwnd, int index, LONG value)
{
    std::lock_guard lock(TheWindows().lock);
    Window* w = FindLocked(hwnd);
    if (!w) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (CodePointerSlot(w, index)) {
        Fail(ERROR_INVALID_INDEX);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return LONG(SetLongLocked(w, index, value, false));
}

PLATFORM_API LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!proc) {
        Fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return proc(hwnd, message, wParam, lParam);
}

PLATFORM_API BOOL SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    if (!IsWindow(hwnd)) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageW(hwnd, WM_SETTEXT, 0, LPARAM(text)) ? TRUE : FALSE;
}

PLATFORM_API int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount)
{
    if (!buffer || maxCount <= 0) return 0;
    buffer[0] = 0;
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(hwnd);
        if (!w) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Another thread's window is read directly, as the device does.
        if (w->thread != CurrentThread()) return CopyOut(w->text, buffer, maxCount);
    }
    return int(SendMessageW(hwnd, WM_GETTEXT, WPARAM(maxCount), LPARAM(buffer)));
}

PLATFORM_API int GetWindowTextLengthW(HWND hwnd)
{
    {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(hwnd);
        if (!w) {
            Fail(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (w->thread != CurrentThread()) return int(w->text.size());
    }
    return int(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

PLATFORM_API LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return EraseBackground(hwnd, HDC(wParam));
    case WM_SETTEXT: {
        bool published;
        {
            std::lock_guard lock(TheWindows().lock);
            Window* w = FindLocked(hwnd);
            if (!w) return FALSE;
            w->text = ToText(reinterpret_cast<LPCWSTR>(lParam));
            if (!w->parent && TheWindows().foreground == hwnd) TopBarChangedLocked();
            published = !w->parent && !w->owner && w->role == Role::App;
        }
        if (published) PublishWindows();  // other programs find windows by title
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(hwnd);
        return w ? CopyOut(w->text, reinterpret_cast<LPWSTR>(lParam), int(wParam)) : 0;
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(hwnd);
        return w ? LRESULT(w->text.size()) : 0;
    }
    case WM_SETFONT: {
        {
            std::lock_guard lock(TheWindows().lock);
            if (Window* w = FindLocked(hwnd)) w->font = HFONT(wParam);
        }
        if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_GETFONT: {
        std::lock_guard lock(TheWindows().lock);
        Window* w = FindLocked(hwnd);
        return w ? LRESULT(w->font) : 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) SetFocus(hwnd);
        return 0;
    default: return 0;
    }
}
