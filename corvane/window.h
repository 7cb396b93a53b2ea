// The viewer's small window framework: a Window object bound to one platform
// window, with the shared window procedure that routes messages to its
// virtual handlers, the class registration, the shell menu bar and the
// activation record; and TopWindow, a window that is the program's single
// instance (a second start brings the first one's window to the front).
//
// A Window is created by Create(); the window's long at index 0 points back
// at the object from WM_CREATE to WM_DESTROY. The destruction of any Window's
// platform window ends the message loop. User-interface thread only.
#pragma once

#include <platform/shell.h>
#include <platform/winuser.h>

#include <string>

namespace corvane {

inline constexpr UINT kExitCommand = 40000;
inline constexpr UINT kClassIconId = 101;

class Window {
public:
    // With a GUID other than GUID_NULL the class name is its registry form.
    Window(HINSTANCE instance, REFGUID classId);
    // A platform window still alive is destroyed quietly (its back pointer is
    // cleared first, so no handler runs on a half-destroyed object).
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    virtual ATOM RegisterWindowClass();
    virtual HWND Create();
    virtual LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // 0 when handled; non-zero passes WM_COMMAND on to DefWindowProcW.
    virtual LRESULT OnCommand(UINT id, UINT code, LPARAM control);
    virtual void OnPaint(HDC dc);
    virtual void OnCreate();
    virtual void OnDestroy();
    virtual UINT IconId() const { return kClassIconId; }
    virtual UINT MenuBarId() const = 0;

    HWND Handle() const { return hwnd_; }
    HWND MenuBar() const { return menuBar_; }
    const std::u16string& Title() const { return title_; }
    const std::u16string& ClassName() const { return className_; }

protected:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    HINSTANCE instance_;
    std::u16string title_;
    std::u16string className_;
    HWND menuBar_ = nullptr;
    SHACTIVATEINFO activation_{};
};

class TopWindow : public Window {
public:
    using Window::Window;

    // 1 when the window was created and shown; 0 when the program must end
    // (another instance is running, or registration or creation failed).
    virtual int InitInstance(int showCommand);
    virtual void Show(int showCommand);
    virtual void BringToFront(HWND window);

    void SetCommandLine(std::u16string line) { commandLine_ = std::move(line); }

protected:
    std::u16string commandLine_;
};

} // namespace corvane
