/*
 * Passes window calls made on the graph to a single filter's IVideoWindow. A call first runs
 * Target, which walks the graph's filters and returns a counted reference or null; FORWARD then
 * calls the method of the same name on it and returns its result. Arguments are neither checked
 * nor changed on the way, so a null out pointer reaches the renderer as it is. The graph reference
 * is the only state used here.
 */
#include "dshow/graph_video_window.h"

#include "dshow/filter_graph.h"

namespace platform::dshow {

GRAPH_PART_UNKNOWN_IMPL(GraphVideoWindow)

ComRef<IVideoWindow> GraphVideoWindow::Target() const
{
    ComRef<IVideoWindow> window;
    for (const ComRef<IBaseFilter>& f : graph_.Filters().Snapshot()) {
        // A success code with a null pointer does not count as a hit, and the walk goes on. With
        // filters A (without the interface), B and C (both with it), the loop stops at B and C is
        // not asked.
        if (SUCCEEDED(f->QueryInterface(IID_IVideoWindow, window.OutVoid())) && window) break;
    }
    // Null when no filter matched, an empty graph included; FORWARD and Available both test for
    // it.
    return window;
}

// Every method: the renderer's answer, or E_NOINTERFACE when the graph has none.
#define FORWARD(call)                                                                                        \
    ComRef<IVideoWindow> window = Target();                                                                  \
    return window ? window->call : E_NOINTERFACE;

HRESULT GraphVideoWindow::put_Caption(BSTR strCaption)
{
    // The macro expands to a declaration and a return, so it has to be the whole body. The local
    // reference is released only after the renderer's method has returned, which keeps the
    // renderer alive during the call even if the graph drops it meanwhile.
    FORWARD(put_Caption(strCaption));
}
HRESULT GraphVideoWindow::get_Caption(BSTR* strCaption)
{
    // With no renderer the out pointer is not written, here and in the other getters, so test the
    // result before reading the value.
    FORWARD(get_Caption(strCaption));
}
HRESULT GraphVideoWindow::put_WindowStyle(LONG WindowStyle)
{
    FORWARD(put_WindowStyle(WindowStyle));
}
HRESULT GraphVideoWindow::get_WindowStyle(LONG* WindowStyle)
{
    FORWARD(get_WindowStyle(WindowStyle));
}
HRESULT GraphVideoWindow::put_WindowStyleEx(LONG WindowStyleEx)
{
    FORWARD(put_WindowStyleEx(WindowStyleEx));
}
HRESULT GraphVideoWindow::get_WindowStyleEx(LONG* WindowStyleEx)
{
    FORWARD(get_WindowStyleEx(WindowStyleEx));
}
HRESULT GraphVideoWindow::put_AutoShow(LONG AutoShow)
{
    FORWARD(put_AutoShow(AutoShow));
}
HRESULT GraphVideoWindow::get_AutoShow(LONG* AutoShow)
{
    FORWARD(get_AutoShow(AutoShow));
}
HRESULT GraphVideoWindow::put_WindowState(LONG WindowState)
{
    FORWARD(put_WindowState(WindowState));
}
HRESULT GraphVideoWindow::get_WindowState(LONG* WindowState)
{
    FORWARD(get_WindowState(WindowState));
}
HRESULT GraphVideoWindow::put_BackgroundPalette(LONG BackgroundPalette)
{
    FORWARD(put_BackgroundPalette(BackgroundPalette));
}
HRESULT GraphVideoWindow::get_BackgroundPalette(LONG* pBackgroundPalette)
{
    FORWARD(get_BackgroundPalette(pBackgroundPalette));
}
HRESULT GraphVideoWindow::put_Visible(LONG Visible)
{
    FORWARD(put_Visible(Visible));
}
HRESULT GraphVideoWindow::get_Visible(LONG* pVisible)
{
    FORWARD(get_Visible(pVisible));
}
HRESULT GraphVideoWindow::put_Left(LONG Left)
{
    FORWARD(put_Left(Left));
}
HRESULT GraphVideoWindow::get_Left(LONG* pLeft)
{
    FORWARD(get_Left(pLeft));
}
HRESULT GraphVideoWindow::put_Width(LONG Width)
{
    FORWARD(put_Width(Width));
}
HRESULT GraphVideoWindow::get_Width(LONG* pWidth)
{
    FORWARD(get_Width(pWidth));
}
HRESULT GraphVideoWindow::put_Top(LONG Top)
{
    FORWARD(put_Top(Top));
}
HRESULT GraphVideoWindow::get_Top(LONG* pTop)
{
    FORWARD(get_Top(pTop));
}
HRESULT GraphVideoWindow::put_Height(LONG Height)
{
    FORWARD(put_Height(Height));
}
HRESULT GraphVideoWindow::get_Height(LONG* pHeight)
{
    FORWARD(get_Height(pHeight));
}
HRESULT GraphVideoWindow::put_Owner(OAHWND Owner)
{
    // The owner is not remembered here: if another filter later becomes the first match, this
    // object does not pass the earlier owner on to it.
    FORWARD(put_Owner(Owner));
}
HRESULT GraphVideoWindow::get_Owner(OAHWND* Owner)
{
    FORWARD(get_Owner(Owner));
}
HRESULT GraphVideoWindow::put_MessageDrain(OAHWND Drain)
{
    FORWARD(put_MessageDrain(Drain));
}
HRESULT GraphVideoWindow::get_MessageDrain(OAHWND* Drain)
{
    FORWARD(get_MessageDrain(Drain));
}
HRESULT GraphVideoWindow::get_BorderColor(LONG* Color)
{
    FORWARD(get_BorderColor(Color));
}
HRESULT GraphVideoWindow::put_BorderColor(LONG Color)
{
    FORWARD(put_BorderColor(Color));
}
HRESULT GraphVideoWindow::get_FullScreenMode(LONG* FullScreenMode)
{
    FORWARD(get_FullScreenMode(FullScreenMode));
}
HRESULT GraphVideoWindow::put_FullScreenMode(LONG FullScreenMode)
{
    FORWARD(put_FullScreenMode(FullScreenMode));
}
HRESULT GraphVideoWindow::SetWindowForeground(LONG Focus)
{
    FORWARD(SetWindowForeground(Focus));
}
HRESULT GraphVideoWindow::NotifyOwnerMessage(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam)
{
    FORWARD(NotifyOwnerMessage(hwnd, uMsg, wParam, lParam));
}
HRESULT GraphVideoWindow::SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height)
{
    // One lookup covers all four values, so they reach the same renderer; put_Left, put_Top,
    // put_Width and put_Height each look it up anew.
    FORWARD(SetWindowPosition(Left, Top, Width, Height));
}
HRESULT GraphVideoWindow::GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight)
{
    FORWARD(GetWindowPosition(pLeft, pTop, pWidth, pHeight));
}
HRESULT GraphVideoWindow::GetMinIdealImageSize(LONG* pWidth, LONG* pHeight)
{
    FORWARD(GetMinIdealImageSize(pWidth, pHeight));
}
HRESULT GraphVideoWindow::GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight)
{
    FORWARD(GetMaxIdealImageSize(pWidth, pHeight));
}
HRESULT GraphVideoWindow::GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight)
{
    FORWARD(GetRestorePosition(pLeft, pTop, pWidth, pHeight));
}
HRESULT GraphVideoWindow::HideCursor(LONG HideCursor)
{
    // Method and parameter share a name: after the arrow it is looked up as a member of
    // IVideoWindow, while the argument is the LONG parameter.
    FORWARD(HideCursor(HideCursor));
}
HRESULT GraphVideoWindow::IsCursorHidden(LONG* CursorHidden)
{
    FORWARD(IsCursorHidden(CursorHidden));
}

#undef FORWARD

} // namespace platform::dshow
