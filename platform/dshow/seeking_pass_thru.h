// SeekingPassThru: the platform's seeking pass-through (CLSID_SeekingPassThru).
//
// A filter whose output pin should be seekable aggregates one into that pin
// and calls ISeekingPassThru::Init with the filter's input pin. From then on
// every IMediaSeeking and IMediaPosition call on the object goes upstream: to
// the same interface on the pin that the input pin is connected to, asked for
// afresh on every call so that reconnections are followed. Results:
// VFW_E_NOT_CONNECTED while the input pin has no peer, E_NOTIMPL when the peer
// does not offer the interface, E_UNEXPECTED before Init; otherwise the
// peer's own result. The IDispatch methods of IMediaPosition answer E_NOTIMPL.
//
// Ownership: the object is owned by the pin that aggregates it (its outer
// IUnknown, whose count the object's interfaces change). The input pin given
// to Init belongs to the same filter and outlives the object, so it is a back
// link: the object holds no counted reference on it. The rendering flag of
// Init is kept; positions are always the upstream pin's. Without an outer
// object it also works, as a plain object. Every method is safe from any thread.
#pragma once

#include "dshow/com_ref.h"
#include "dshow/inner_unknown.h"

#include <atomic>
#include <platform/dshow.h>

namespace platform::dshow {

class SeekingPassThru final : public ISeekingPassThru, public IMediaSeeking, public IMediaPosition {
public:
    // The creation function of the COM class table; with an outer object only
    // IID_IUnknown (the inner unknown) may be asked for.
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv)
    {
        return InnerUnknown<SeekingPassThru>::Create(outer, riid, ppv);
    }

    // IUnknown of every interface: delegates to the outer object.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        return outer_->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }

    // ISeekingPassThru
    STDMETHODIMP Init(BOOL bSupportRendering, IPin* pPin) override;

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                              DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

    // IDispatch (of IMediaPosition)
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // IMediaPosition
    STDMETHODIMP get_Duration(REFTIME* plength) override;
    STDMETHODIMP put_CurrentPosition(REFTIME llTime) override;
    STDMETHODIMP get_CurrentPosition(REFTIME* pllTime) override;
    STDMETHODIMP get_StopTime(REFTIME* pllTime) override;
    STDMETHODIMP put_StopTime(REFTIME llTime) override;
    STDMETHODIMP get_PrerollTime(REFTIME* pllTime) override;
    STDMETHODIMP put_PrerollTime(REFTIME llTime) override;
    STDMETHODIMP put_Rate(double dRate) override;
    STDMETHODIMP get_Rate(double* pdRate) override;
    STDMETHODIMP CanSeekForward(LONG* pCanSeekForward) override;
    STDMETHODIMP CanSeekBackward(LONG* pCanSeekBackward) override;

private:
    friend class InnerUnknown<SeekingPassThru>;
    explicit SeekingPassThru(IUnknown* outer) : inner_(this), outer_(outer ? outer : &inner_) {}
    IUnknown* Interface(REFIID riid);

    // The upstream peer's interface I (IMediaSeeking or IMediaPosition).
    template <class I> [[nodiscard]] HRESULT Upstream(REFIID iid, ComRef<I>& out);
    template <class F> HRESULT Seeking(F call);
    template <class F> HRESULT Position(F call);

    InnerUnknown<SeekingPassThru> inner_;
    IUnknown* const outer_;           // the controlling unknown: the aggregating pin's, or &inner_
    std::atomic<IPin*> pin_{nullptr}; // the input pin given to Init; a back link, not counted
    std::atomic<bool> rendering_{false};
};

} // namespace platform::dshow
