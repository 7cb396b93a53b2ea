/*
 * Hands every message of the dialog, button, static, edit and list box procedures to
 * DefWindowProcW, and reads a control's id from its GWL_ID slot, which gives 0 for a bad handle.
 */
#include "ui/builtin.h"
namespace platform::ui {
LRESULT CALLBACK DialogProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }
LRESULT CALLBACK ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }
LRESULT CALLBACK StaticProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }
LRESULT CALLBACK EditProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }
LRESULT CALLBACK ListBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }
}
PLATFORM_API int GetDlgCtrlID(HWND hwnd) { return int(GetWindowLongPtrW(hwnd, GWL_ID)); }
