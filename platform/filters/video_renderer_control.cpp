// IVideoWindow of the video renderer.
#include "video_renderer_control.h"

#include "video_renderer.h"
#include "video_renderer_window.h"

#include <vector>

namespace stockfilters {
namespace {

// Window styles IVideoWindow refuses (they make no sense for a video window).
constexpr LONG kWsMinimize = 0x20000000L;
constexpr LONG kWsMaximize = 0x01000000L;
// A request with even one of these bits set fails as a whole in put_WindowStyle; the other bits
// are not applied.
constexpr LONG kRefusedStyles = WS_DISABLED | WS_HSCROLL | WS_VSCROLL | kWsMinimize | kWsMaximize;
// The style bits a top-level video window drops when it becomes a child.
constexpr LONG kFrameStyles = LONG(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU);  // WS_POPUP is the sign bit

// Automation booleans are -1 (OATRUE) and 0 (OAFALSE), so a caller that passes the C++ value 1 is
// refused.
bool IsFlag(LONG value)
{
    return value == OATRUE || value == OAFALSE;
}

} // namespace

HRESULT VideoWindowControl::QueryInterface(REFIID riid, void** ppv)
{
    return renderer_.Owner()->QueryInterface(riid, ppv);
}
// This object keeps no count of its own: each reference taken through IVideoWindow is a reference
// on the owner, which keeps the enclosing renderer alive. It must therefore never be deleted
// through Release.
ULONG VideoWindowControl::AddRef()
{
    return renderer_.Owner()->AddRef();
}
ULONG VideoWindowControl::Release()
{
    return renderer_.Owner()->Release();
}

HRESULT VideoWindowControl::GetTypeInfoCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT VideoWindowControl::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    // The out pointer is cleared even though the call fails, so a caller that skips the result
    // does not go on to use a stray pointer.
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT VideoWindowControl::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

HRESULT VideoWindowControl::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return E_NOTIMPL;
}

// --- Helpers --------------------------------------------------------------------

HRESULT VideoWindowControl::Ready()
{
    // The connection is tested before the window, so an unconnected renderer never gets a window
    // made by a property call.
    if (!renderer_.InputPin()->IsConnected()) return VFW_E_NOT_CONNECTED;
    // This reads as (Handle() || Create()) ? S_OK : E_UNEXPECTED. Create looks at the handle again
    // under its lock, so two threads arriving here together still end up with one window. A window
    // made here belongs to the calling thread, which must then pump its messages.
    return window_.Handle() || window_.Create() ? S_OK : E_UNEXPECTED;
}

HWND VideoWindowControl::Window() const
{
    return window_.Handle();
}

RECT VideoWindowControl::Position() const
{
    RECT r{};
    GetWindowRect(Window(), &r);
    // A count of 2 maps both corners of the rectangle. With the owner's client area starting at
    // screen (100,200), a window at (110,220)-(430,460) becomes (10,20)-(330,260), still 320 by
    // 240. With no owner the screen coordinates stand as they are.
    if (HWND parent = owner_.load()) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Takes the same coordinates Position gives, because SetWindowPos places a child relative to its
// parent's client area; the put_ methods rely on this to hand back the sides they do not change.
// Width and height are those of the whole window, frame included. Zero is accepted, negative is
// not.
HRESULT VideoWindowControl::Move(LONG left, LONG top, LONG width, LONG height)
{
    if (width < 0 || height < 0) return E_INVALIDARG;
    return SetWindowPos(Window(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE) ? S_OK
                                                                                                    : E_FAIL;
}

HRESULT VideoWindowControl::ReadPosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    // All four pointers are needed, and they are checked before the connection, so a null one
    // gives E_POINTER even on an unconnected renderer.
    if (!left || !top || !width || !height) return E_POINTER;
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    RECT r = Position();
    *left = r.left;
    *top = r.top;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return S_OK;
}

// The connection is checked before the value: a bad flag on an unconnected renderer answers
// VFW_E_NOT_CONNECTED. On either failure the old setting stays.
HRESULT VideoWindowControl::StoreFlag(std::atomic<LONG>& flag, LONG value)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    if (!IsFlag(value)) return E_INVALIDARG;
    flag.store(value);
    return S_OK;
}

HRESULT VideoWindowControl::ReadFlag(const std::atomic<LONG>& flag, LONG* value)
{
    if (!value) return E_POINTER;
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    *value = flag.load();
    return S_OK;
}

// --- Caption and styles ------------------------------------------------------------

HRESULT VideoWindowControl::put_Caption(BSTR caption)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    return SetWindowTextW(Window(), caption ? caption : u"") ? S_OK : E_FAIL;
}

HRESULT VideoWindowControl::get_Caption(BSTR* caption)
{
    if (!caption) return E_POINTER;
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    // The extra element holds the terminator, and keeps the buffer non-empty when the window has
    // no caption.
    std::vector<WCHAR> text(GetWindowTextLengthW(Window()) + 1, 0);
    // The copied length leaves out the terminator and can be less than the buffer allows, so it,
    // not the buffer size, sets the length of the BSTR. The caller frees that string with
    // SysFreeString.
    int length = GetWindowTextW(Window(), text.data(), static_cast<int>(text.size()));
    *caption = SysAllocStringLen(text.data(), static_cast<UINT>(length));
    return *caption ? S_OK : E_OUTOFMEMORY;
}

HRESULT VideoWindowControl::put_WindowStyle(LONG style)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    if (style & kRefusedStyles) return E_INVALIDARG;
    // Being a child and being visible are put_Owner's and put_Visible's business.
    constexpr LONG kKept = WS_CHILD | WS_VISIBLE;
    LONG current = GetWindowLongW(Window(), GWL_STYLE);
    // The caller's child and visible bits are ignored and the window's own put back. For a visible
    // child (0x50000000), a request for WS_CAPTION (0x00C00000) stores 0x50C00000.
    SetWindowLongW(Window(), GWL_STYLE, (style & ~kKept) | (current & kKept));
    return S_OK;
}

HRESULT VideoWindowControl::get_WindowStyle(LONG* style)
{
    if (!style) return E_POINTER;
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    *style = GetWindowLongW(Window(), GWL_STYLE);
    return S_OK;
}

HRESULT VideoWindowControl::put_WindowStyleEx(LONG style)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    // This replaces the whole extended style, so a caller who wants to change one bit must read
    // the value first and pass the rest back.
    SetWindowLongW(Window(), GWL_EXSTYLE, style);
    return S_OK;
}

HRESULT VideoWindowControl::get_WindowStyleEx(LONG* style)
{
    if (!style) return E_POINTER;
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    *style = GetWindowLongW(Window(), GWL_EXSTYLE);
    return S_OK;
}

HRESULT VideoWindowControl::put_AutoShow(LONG autoShow)
{
    // Only stores the setting, which AutoShow() hands to other code; the window is neither shown
    // nor hidden here.
    return StoreFlag(autoShow_, autoShow);
}
HRESULT VideoWindowControl::get_AutoShow(LONG* autoShow)
{
    return ReadFlag(autoShow_, autoShow);
}

// --- Visibility and state ------------------------------------------------------------

HRESULT VideoWindowControl::put_WindowState(LONG state)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    // The accepted range is 0 to 10. ShowWindow returns whether the window was visible before, not
    // success, so its result is not used below.
    if (state < SW_HIDE || state > SW_SHOWDEFAULT) return E_INVALIDARG;
    ShowWindow(Window(), state);
    return S_OK;
}

// Reports just two states, taken from the WS_VISIBLE bit: a window shown with SW_SHOW (5) reads
// back as SW_SHOWNORMAL (1).
HRESULT VideoWindowControl::get_WindowState(LONG* state)
{
    if (!state) return E_POINTER;
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    *state = (GetWindowLongW(Window(), GWL_STYLE) & WS_VISIBLE) ? SW_SHOWNORMAL : SW_HIDE;
    return S_OK;
}

HRESULT VideoWindowControl::put_BackgroundPalette(LONG palette)
{
    return StoreFlag(backgroundPalette_, palette);
}
HRESULT VideoWindowControl::get_BackgroundPalette(LONG* palette)
{
    return ReadFlag(backgroundPalette_, palette);
}

HRESULT VideoWindowControl::put_Visible(LONG visible)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    if (!IsFlag(visible)) return E_INVALIDARG;
    ShowWindow(Window(), visible == OATRUE ? SW_SHOW : SW_HIDE);
    return S_OK;
}

// Reads the window's own WS_VISIBLE bit, so a child whose owner is hidden can still answer OATRUE.
HRESULT VideoWindowControl::get_Visible(LONG* visible)
{
    if (!visible) return E_POINTER;
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    *visible = (GetWindowLongW(Window(), GWL_STYLE) & WS_VISIBLE) ? OATRUE : OAFALSE;
    return S_OK;
}

// --- Position ---------------------------------------------------------------------------

HRESULT VideoWindowControl::put_Left(LONG left)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    // Must follow Ready, which may have only just created the window. Moving the left side keeps
    // the size: (10,20)-(330,260) with left 50 becomes Move(50, 20, 320, 240), so the right edge
    // goes to 370.
    RECT r = Position();
    return Move(left, r.top, r.right - r.left, r.bottom - r.top);
}

HRESULT VideoWindowControl::put_Top(LONG top)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    RECT r = Position();
    return Move(r.left, top, r.right - r.left, r.bottom - r.top);
}

HRESULT VideoWindowControl::put_Width(LONG width)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    // Here the left and top stay and the right edge moves; a negative width is turned down by
    // Move.
    RECT r = Position();
    return Move(r.left, r.top, width, r.bottom - r.top);
}

HRESULT VideoWindowControl::put_Height(LONG height)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    RECT r = Position();
    return Move(r.left, r.top, r.right - r.left, height);
}

HRESULT VideoWindowControl::get_Left(LONG* left)
{
    // ReadPosition refuses null pointers, so the three values not asked for go to locals that are
    // never read.
    LONG top, width, height;
    return left ? ReadPosition(left, &top, &width, &height) : E_POINTER;
}

HRESULT VideoWindowControl::get_Top(LONG* top)
{
    LONG left, width, height;
    return top ? ReadPosition(&left, top, &width, &height) : E_POINTER;
}

HRESULT VideoWindowControl::get_Width(LONG* width)
{
    LONG left, top, height;
    return width ? ReadPosition(&left, &top, width, &height) : E_POINTER;
}

HRESULT VideoWindowControl::get_Height(LONG* height)
{
    LONG left, top, width;
    return height ? ReadPosition(&left, &top, &width, height) : E_POINTER;
}

HRESULT VideoWindowControl::SetWindowPosition(LONG left, LONG top, LONG width, LONG height)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    // Position and size change in one step, where separate put_ calls would move the window
    // several times.
    return Move(left, top, width, height);
}

HRESULT VideoWindowControl::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    return ReadPosition(left, top, width, height);
}

HRESULT VideoWindowControl::GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    return ReadPosition(left, top, width, height); // never minimised nor maximised
}

// --- Owner and messages ----------------------------------------------------------------

HRESULT VideoWindowControl::put_Owner(OAHWND owner)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    HWND parent = reinterpret_cast<HWND>(owner);
    HWND hwnd = Window();
    // A null owner is valid and means top-level again. A handle that is no window is refused
    // before any style is touched.
    if (parent && !IsWindow(parent)) return E_INVALIDARG;
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    // Windows wants WS_CHILD set and WS_POPUP cleared before SetParent gives a window a parent. A
    // visible captioned window, 0x14C00000, becomes 0x54000000. Going back to top-level only
    // clears WS_CHILD; the frame bits dropped earlier are not restored.
    style = parent ? (style & ~kFrameStyles) | WS_CHILD | WS_CLIPSIBLINGS : style & ~WS_CHILD;
    SetWindowLongW(hwnd, GWL_STYLE, style);
    if (!SetParent(hwnd, parent)) return E_INVALIDARG;
    // Stored only once SetParent has succeeded, since Position maps coordinates through this
    // handle.
    owner_.store(parent);
    return S_OK;
}

HRESULT VideoWindowControl::get_Owner(OAHWND* owner)
{
    if (!owner) return E_POINTER;
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    *owner = reinterpret_cast<OAHWND>(owner_.load());
    return S_OK;
}

HRESULT VideoWindowControl::put_MessageDrain(OAHWND drain)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    // The window procedure reads the drain at each input message, so the change applies from the
    // next one. Null ends the forwarding and leaves input to the default handling.
    window_.SetMessageDrain(reinterpret_cast<HWND>(drain));
    return S_OK;
}

HRESULT VideoWindowControl::get_MessageDrain(OAHWND* drain)
{
    if (!drain) return E_POINTER;
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    *drain = reinterpret_cast<OAHWND>(window_.MessageDrain());
    return S_OK;
}

HRESULT VideoWindowControl::SetWindowForeground(LONG focus)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    if (!IsFlag(focus)) return E_INVALIDARG;
    HWND top = Window();
    // Only a top-level window can be brought to the foreground, so this climbs out of any nesting
    // of child windows. The style is tested before GetParent because, for a popup, that call
    // returns its owner instead. A top-level video window ends the loop at once.
    while (GetWindowLongW(top, GWL_STYLE) & WS_CHILD)
        top = GetParent(top);
    SetForegroundWindow(top);
    // Focus goes to the video window, not to the ancestor found above, so that keystrokes reach
    // its procedure and from there the message drain.
    if (focus == OATRUE) SetFocus(Window());
    return S_OK;
}

// The owner forwards palette and setting changes; this screen has neither to react to.
HRESULT VideoWindowControl::NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR)
{
    return Ready();
}

// --- Border, full screen, image size, cursor ------------------------------------------------

HRESULT VideoWindowControl::get_BorderColor(LONG* color)
{
    if (!color) return E_POINTER;
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    *color = static_cast<LONG>(window_.BorderColor());
    return S_OK;
}

HRESULT VideoWindowControl::put_BorderColor(LONG color)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    // The colour is a COLORREF, with red in the low byte: 255 is pure red. It fills the client
    // area only until the first frame arrives; after that the stretched picture covers everything.
    window_.SetBorderColor(static_cast<COLORREF>(color));
    return S_OK;
}

HRESULT VideoWindowControl::get_FullScreenMode(LONG* mode)
{
    if (!mode) return E_POINTER;
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    *mode = OAFALSE;
    return S_OK;
}

HRESULT VideoWindowControl::put_FullScreenMode(LONG mode)
{
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    if (!IsFlag(mode)) return E_INVALIDARG;
    // Asking to leave full-screen mode succeeds because the window is never in it; only OATRUE is
    // refused.
    return mode == OAFALSE ? S_OK : VFW_E_NO_FULLSCREEN;
}

HRESULT VideoWindowControl::GetMinIdealImageSize(LONG* width, LONG* height)
{
    if (!width || !height) return E_POINTER;
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    // Ready has already passed, but NativeSize may still have no size to give; that gets the same
    // answer as a missing connection.
    return renderer_.NativeSize(width, height) ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT VideoWindowControl::GetMaxIdealImageSize(LONG* width, LONG* height)
{
    return GetMinIdealImageSize(width,
                                height); // scaling is nearest neighbour: the picture's own size is best
}

HRESULT VideoWindowControl::HideCursor(LONG hide)
{
    return StoreFlag(cursorHidden_, hide);
}
HRESULT VideoWindowControl::IsCursorHidden(LONG* hidden)
{
    return ReadFlag(cursorHidden_, hidden);
}

} // namespace stockfilters
