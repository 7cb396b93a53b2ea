// GraphVideoWindow: the graph's IVideoWindow, forwarded to the first filter of
// the graph (in list order) that exposes IVideoWindow: the video renderer.
//
// The graph answers QueryInterface for IVideoWindow only while it holds such
// a filter (Available), so an application can tell a graph without video.
// The filter is looked up again on every call, so a renderer added or removed
// meanwhile is followed; once none is left, every method answers
// E_NOINTERFACE. The renderer's own results are passed on (for instance
// VFW_E_NOT_CONNECTED while it is not connected). Safe from any thread; no
// graph lock is held while the renderer is called.
#pragma once

#include <platform/dshow.h>

#include "dshow/com_ref.h"
#include "dshow/graph_part.h"

namespace platform::dshow {

class FilterGraph;

class GraphVideoWindow final : public IVideoWindow {
public:
    explicit GraphVideoWindow(FilterGraph& graph) : graph_(graph) {}
    GraphVideoWindow(const GraphVideoWindow&) = delete;
    GraphVideoWindow& operator=(const GraphVideoWindow&) = delete;

    // Whether a filter of the graph exposes IVideoWindow now.
    bool Available() const { return static_cast<bool>(Target()); }

    GRAPH_PART_UNKNOWN
    GRAPH_NO_DISPATCH

    STDMETHODIMP put_Caption(BSTR strCaption) override;
    STDMETHODIMP get_Caption(BSTR* strCaption) override;
    STDMETHODIMP put_WindowStyle(LONG WindowStyle) override;
    STDMETHODIMP get_WindowStyle(LONG* WindowStyle) override;
    STDMETHODIMP put_WindowStyleEx(LONG WindowStyleEx) override;
    STDMETHODIMP get_WindowStyleEx(LONG* WindowStyleEx) override;
    STDMETHODIMP put_AutoShow(LONG AutoShow) override;
    STDMETHODIMP get_AutoShow(LONG* AutoShow) override;
    STDMETHODIMP put_WindowState(LONG WindowState) override;
    STDMETHODIMP get_WindowState(LONG* WindowState) override;
    STDMETHODIMP put_BackgroundPalette(LONG BackgroundPalette) override;
    STDMETHODIMP get_BackgroundPalette(LONG* pBackgroundPalette) override;
    STDMETHODIMP put_Visible(LONG Visible) override;
    STDMETHODIMP get_Visible(LONG* pVisible) override;
    STDMETHODIMP put_Left(LONG Left) override;
    STDMETHODIMP get_Left(LONG* pLeft) override;
    STDMETHODIMP put_Width(LONG Width) override;
    STDMETHODIMP get_Width(LONG* pWidth) override;
    STDMETHODIMP put_Top(LONG Top) override;
    STDMETHODIMP get_Top(LONG* pTop) override;
    STDMETHODIMP put_Height(LONG Height) override;
    STDMETHODIMP get_Height(LONG* pHeight) override;
    STDMETHODIMP put_Owner(OAHWND Owner) override;
    STDMETHODIMP get_Owner(OAHWND* Owner) override;
    STDMETHODIMP put_MessageDrain(OAHWND Drain) override;
    STDMETHODIMP get_MessageDrain(OAHWND* Drain) override;
    STDMETHODIMP get_BorderColor(LONG* Color) override;
    STDMETHODIMP put_BorderColor(LONG Color) override;
    STDMETHODIMP get_FullScreenMode(LONG* FullScreenMode) override;
    STDMETHODIMP put_FullScreenMode(LONG FullScreenMode) override;
    STDMETHODIMP SetWindowForeground(LONG Focus) override;
    STDMETHODIMP NotifyOwnerMessage(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) override;
    STDMETHODIMP SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) override;
    STDMETHODIMP GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
    STDMETHODIMP GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) override;
    STDMETHODIMP GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) override;
    STDMETHODIMP GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
    STDMETHODIMP HideCursor(LONG HideCursor) override;
    STDMETHODIMP IsCursorHidden(LONG* CursorHidden) override;

private:
    ComRef<IVideoWindow> Target() const;

    FilterGraph& graph_;
};

} // namespace platform::dshow
