// VideoWindowControl: IVideoWindow of the video renderer, acting on the
// renderer's own window (VideoWindow).
//
// Every method answers VFW_E_NOT_CONNECTED while the renderer's input is not
// connected (after E_POINTER for a null out argument). put_Owner makes the
// window a child of the owner (SetParent, WS_CHILD) or a top-level window
// again; positions are in the owner's client coordinates, or the screen's
// for a top-level window; input messages go to the message drain when one is
// set. Full-screen mode is not offered (VFW_E_NO_FULLSCREEN); the palette and
// cursor settings are kept and answered, as nothing on this screen uses them.
//
// The object lives inside the VideoRenderer and shares its identity (its
// IUnknown methods are the filter's). Callers are usually the user-interface
// thread; the kept settings are atomics, so any thread may call.
#pragma once

#include <atomic>
#include <platform/dshow.h>

namespace stockfilters {

class VideoRenderer;
class VideoWindow;

class VideoWindowControl final : public IVideoWindow {
public:
    VideoWindowControl(VideoRenderer& renderer, VideoWindow& window) : renderer_(renderer), window_(window) {}
    VideoWindowControl(const VideoWindowControl&) = delete;
    VideoWindowControl& operator=(const VideoWindowControl&) = delete;

    bool AutoShow() const { return autoShow_.load() != OAFALSE; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch: no type information.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override;

    // IVideoWindow, in the published order.
    HRESULT STDMETHODCALLTYPE put_Caption(BSTR caption) override;
    HRESULT STDMETHODCALLTYPE get_Caption(BSTR* caption) override;
    HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG style) override;
    HRESULT STDMETHODCALLTYPE get_WindowStyle(LONG* style) override;
    HRESULT STDMETHODCALLTYPE put_WindowStyleEx(LONG style) override;
    HRESULT STDMETHODCALLTYPE get_WindowStyleEx(LONG* style) override;
    HRESULT STDMETHODCALLTYPE put_AutoShow(LONG autoShow) override;
    HRESULT STDMETHODCALLTYPE get_AutoShow(LONG* autoShow) override;
    HRESULT STDMETHODCALLTYPE put_WindowState(LONG state) override;
    HRESULT STDMETHODCALLTYPE get_WindowState(LONG* state) override;
    HRESULT STDMETHODCALLTYPE put_BackgroundPalette(LONG palette) override;
    HRESULT STDMETHODCALLTYPE get_BackgroundPalette(LONG* palette) override;
    HRESULT STDMETHODCALLTYPE put_Visible(LONG visible) override;
    HRESULT STDMETHODCALLTYPE get_Visible(LONG* visible) override;
    HRESULT STDMETHODCALLTYPE put_Left(LONG left) override;
    HRESULT STDMETHODCALLTYPE get_Left(LONG* left) override;
    HRESULT STDMETHODCALLTYPE put_Width(LONG width) override;
    HRESULT STDMETHODCALLTYPE get_Width(LONG* width) override;
    HRESULT STDMETHODCALLTYPE put_Top(LONG top) override;
    HRESULT STDMETHODCALLTYPE get_Top(LONG* top) override;
    HRESULT STDMETHODCALLTYPE put_Height(LONG height) override;
    HRESULT STDMETHODCALLTYPE get_Height(LONG* height) override;
    HRESULT STDMETHODCALLTYPE put_Owner(OAHWND owner) override;
    HRESULT STDMETHODCALLTYPE get_Owner(OAHWND* owner) override;
    HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND drain) override;
    HRESULT STDMETHODCALLTYPE get_MessageDrain(OAHWND* drain) override;
    HRESULT STDMETHODCALLTYPE get_BorderColor(LONG* color) override;
    HRESULT STDMETHODCALLTYPE put_BorderColor(LONG color) override;
    HRESULT STDMETHODCALLTYPE get_FullScreenMode(LONG* mode) override;
    HRESULT STDMETHODCALLTYPE put_FullScreenMode(LONG mode) override;
    HRESULT STDMETHODCALLTYPE SetWindowForeground(LONG focus) override;
    HRESULT STDMETHODCALLTYPE NotifyOwnerMessage(OAHWND hwnd, LONG message, LONG_PTR wParam,
                                                 LONG_PTR lParam) override;
    HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT STDMETHODCALLTYPE GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT STDMETHODCALLTYPE GetMinIdealImageSize(LONG* width, LONG* height) override;
    HRESULT STDMETHODCALLTYPE GetMaxIdealImageSize(LONG* width, LONG* height) override;
    HRESULT STDMETHODCALLTYPE GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT STDMETHODCALLTYPE HideCursor(LONG hide) override;
    HRESULT STDMETHODCALLTYPE IsCursorHidden(LONG* hidden) override;

private:
    // VFW_E_NOT_CONNECTED, or S_OK with the window made (on this thread when
    // the filter's creator could not).
    HRESULT Ready();
    HWND Window() const;
    // The window's rectangle in its parent's client coordinates.
    RECT Position() const;
    HRESULT Move(LONG left, LONG top, LONG width, LONG height);
    HRESULT ReadPosition(LONG* left, LONG* top, LONG* width, LONG* height);
    HRESULT StoreFlag(std::atomic<LONG>& flag, LONG value);
    HRESULT ReadFlag(const std::atomic<LONG>& flag, LONG* value);

    VideoRenderer& renderer_;
    VideoWindow& window_;
    std::atomic<HWND> owner_{nullptr};
    std::atomic<LONG> autoShow_{OATRUE};
    std::atomic<LONG> backgroundPalette_{OAFALSE};
    std::atomic<LONG> cursorHidden_{OAFALSE};
};

} // namespace stockfilters
