// TestVideoWindow: the IVideoWindow a test renderer exposes when asked to. It
// keeps the owner, the visibility and the position it is given and answers
// them back; everything else is E_NOTIMPL. Its IUnknown is its filter's.
#pragma once

#include <mutex>

#include <platform/dshow.h>

namespace graphtest {

// Has no reference count or identity of its own: IUnknown calls go to the owner, so the object
// must stay valid for as long as the owner can hand it out.
class TestVideoWindow final : public IVideoWindow {
public:
    // The owner is not AddRef'd here; if it also holds this object, a counted reference would keep
    // the owner alive through itself.
    explicit TestVideoWindow(IUnknown* owner) : owner_(owner) {}

    // Even a request for IVideoWindow goes to the owner, which keeps COM's rule that every
    // interface of an object leads to the same IUnknown.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return owner_->QueryInterface(riid, ppv);
    }
    // A client that holds this interface thereby holds the owner; a last Release here never
    // deletes this object directly.
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

    // IVideoWindow derives from IDispatch, so these four must be overridden for the class to be
    // instantiable. Late-bound callers get E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE put_Visible(LONG Visible) override;
    HRESULT STDMETHODCALLTYPE get_Visible(LONG* pVisible) override;
    HRESULT STDMETHODCALLTYPE put_Owner(OAHWND Owner) override;
    HRESULT STDMETHODCALLTYPE get_Owner(OAHWND* Owner) override;
    HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) override;
    HRESULT STDMETHODCALLTYPE GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth,
                                                LONG* pHeight) override;

// Takes a method name and its parameter types, unnamed because the body ignores them. Out pointers
// are left unwritten, so callers must look at the result first. A type list that does not match
// IVideoWindow fails to compile because of override.
#define TEST_VW_NOTIMPL(name, ...)                                                                           \
    HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override                                                     \
    {                                                                                                        \
        return E_NOTIMPL;                                                                                    \
    }
    // The single-coordinate properties in this list stay unimplemented too; a position can be set
    // and read only as a whole.
    TEST_VW_NOTIMPL(put_Caption, BSTR)
    TEST_VW_NOTIMPL(get_Caption, BSTR*)
    TEST_VW_NOTIMPL(put_WindowStyle, LONG)
    TEST_VW_NOTIMPL(get_WindowStyle, LONG*)
    TEST_VW_NOTIMPL(put_WindowStyleEx, LONG)
    TEST_VW_NOTIMPL(get_WindowStyleEx, LONG*)
    TEST_VW_NOTIMPL(put_AutoShow, LONG)
    TEST_VW_NOTIMPL(get_AutoShow, LONG*)
    TEST_VW_NOTIMPL(put_WindowState, LONG)
    TEST_VW_NOTIMPL(get_WindowState, LONG*)
    TEST_VW_NOTIMPL(put_BackgroundPalette, LONG)
    TEST_VW_NOTIMPL(get_BackgroundPalette, LONG*)
    TEST_VW_NOTIMPL(put_Left, LONG)
    TEST_VW_NOTIMPL(get_Left, LONG*)
    TEST_VW_NOTIMPL(put_Width, LONG)
    TEST_VW_NOTIMPL(get_Width, LONG*)
    TEST_VW_NOTIMPL(put_Top, LONG)
    TEST_VW_NOTIMPL(get_Top, LONG*)
    TEST_VW_NOTIMPL(put_Height, LONG)
    TEST_VW_NOTIMPL(get_Height, LONG*)
    TEST_VW_NOTIMPL(put_MessageDrain, OAHWND)
    TEST_VW_NOTIMPL(get_MessageDrain, OAHWND*)
    TEST_VW_NOTIMPL(get_BorderColor, LONG*)
    TEST_VW_NOTIMPL(put_BorderColor, LONG)
    TEST_VW_NOTIMPL(get_FullScreenMode, LONG*)
    TEST_VW_NOTIMPL(put_FullScreenMode, LONG)
    TEST_VW_NOTIMPL(SetWindowForeground, LONG)
    TEST_VW_NOTIMPL(NotifyOwnerMessage, OAHWND, LONG, LONG_PTR, LONG_PTR)
    TEST_VW_NOTIMPL(GetMinIdealImageSize, LONG*, LONG*)
    TEST_VW_NOTIMPL(GetMaxIdealImageSize, LONG*, LONG*)
    TEST_VW_NOTIMPL(GetRestorePosition, LONG*, LONG*, LONG*, LONG*)
    TEST_VW_NOTIMPL(HideCursor, LONG)
    TEST_VW_NOTIMPL(IsCursorHidden, LONG*)
#undef TEST_VW_NOTIMPL

private:
    // Not counted, see the constructor.
    IUnknown* const owner_;
    std::mutex lock_; // guards the fields below
    OAHWND windowOwner_ = 0;
    // Hidden until put_Visible; the value is kept as given, not reduced to OATRUE or OAFALSE.
    LONG visible_ = OAFALSE;
    // Left, top, right and bottom edges; all zero at first, so GetWindowPosition then reports zero
    // sizes.
    RECT position_{};
};

} // namespace graphtest
