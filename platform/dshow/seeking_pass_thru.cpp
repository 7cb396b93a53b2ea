/*
 * Forwards seeking calls from one pin to the pin upstream of it. Each IMediaSeeking method goes
 * through Seeking and each IMediaPosition method through Position; both have Upstream find the
 * peer's interface and then run the caller's lambda on it. No position, rate or time format is
 * stored here, so there is nothing to bring up to date after a reconnection. The shared state is
 * the pin set by Init, published atomically so that the forwarding needs no lock.
 */
#include "dshow/seeking_pass_thru.h"

#include "com/builtin_classes.h"

namespace platform::dshow {
namespace {

// CoCreateInstance answers CLSID_SeekingPassThru from the built-in class table.
const com::BuiltinClassRegistrar kRegistrar(CLSID_SeekingPassThru, &SeekingPassThru::Create);

} // namespace

// Maps an interface id to the matching base of this object, or null for one it does not offer. No
// reference is added here. IDispatch is answered through IMediaPosition, the base that derives
// from it.
IUnknown* SeekingPassThru::Interface(REFIID riid)
{
    if (riid == IID_ISeekingPassThru) return static_cast<ISeekingPassThru*>(this);
    if (riid == IID_IMediaSeeking) return static_cast<IMediaSeeking*>(this);
    if (riid == IID_IMediaPosition || riid == IID_IDispatch) return static_cast<IMediaPosition*>(this);
    return nullptr;
}

// Init fixes the upstream path once; a second Init is refused.
STDMETHODIMP SeekingPassThru::Init(BOOL bSupportRendering, IPin* pPin)
{
    if (!pPin) return E_POINTER;
    IPin* none = nullptr;
    // Of several concurrent Init calls exactly one finds null and stores its pin. The release half
    // of the ordering pairs with the acquire load in Upstream. A refused call returns before the
    // next line, so it leaves the rendering flag alone too.
    if (!pin_.compare_exchange_strong(none, pPin, std::memory_order_acq_rel)) return E_FAIL;
    rendering_.store(bSupportRendering != FALSE, std::memory_order_relaxed);
    return S_OK;
}

// The order of the checks decides the error the caller sees: no Init, then no peer, then no
// interface.
template <class I> HRESULT SeekingPassThru::Upstream(REFIID iid, ComRef<I>& out)
{
    IPin* pin = pin_.load(std::memory_order_acquire);
    if (!pin) return E_UNEXPECTED;
    ComRef<IPin> peer;
    // A success code other than S_OK, or a null peer, also counts as not connected.
    if (pin->ConnectedTo(peer.Out()) != S_OK || !peer) return VFW_E_NOT_CONNECTED;
    // The peer's own error, usually E_NOINTERFACE, is replaced by E_NOTIMPL, the answer of a
    // method that is not supported.
    if (FAILED(peer->QueryInterface(iid, out.OutVoid())) || !out) return E_NOTIMPL;
    return S_OK;
}

// Runs call only when the peer's interface was found, and returns its result unchanged, S_FALSE
// included. The lambdas capture by reference; that holds because call finishes before this returns
// and is not kept.
template <class F> HRESULT SeekingPassThru::Seeking(F call)
{
    ComRef<IMediaSeeking> upstream;
    HRESULT hr = Upstream(IID_IMediaSeeking, upstream);
    return FAILED(hr) ? hr : call(upstream.get());
}

// The counterpart of Seeking for IMediaPosition. The two are looked up separately, so a peer with
// only one of them still serves that one.
template <class F> HRESULT SeekingPassThru::Position(F call)
{
    ComRef<IMediaPosition> upstream;
    HRESULT hr = Upstream(IID_IMediaPosition, upstream);
    return FAILED(hr) ? hr : call(upstream.get());
}

// --- IMediaSeeking: out arguments are checked here, the rest upstream. -----------

STDMETHODIMP SeekingPassThru::GetCapabilities(DWORD* p)
{
    // Checked before the lookup, so a null argument gives E_POINTER even before Init or without a
    // connection. The other null checks below work the same way.
    if (!p) return E_POINTER;
    return Seeking([&](IMediaSeeking* s) { return s->GetCapabilities(p); });
}

STDMETHODIMP SeekingPassThru::CheckCapabilities(DWORD* p)
{
    if (!p) return E_POINTER;
    // The mask is both input and output: the caller's capabilities go in and the peer writes its
    // answer over them.
    return Seeking([&](IMediaSeeking* s) { return s->CheckCapabilities(p); });
}

STDMETHODIMP SeekingPassThru::IsFormatSupported(const GUID* p)
{
    if (!p) return E_POINTER;
    // The answer is the HRESULT itself, S_OK or S_FALSE, which Seeking passes through.
    return Seeking([&](IMediaSeeking* s) { return s->IsFormatSupported(p); });
}

STDMETHODIMP SeekingPassThru::QueryPreferredFormat(GUID* p)
{
    if (!p) return E_POINTER;
    return Seeking([&](IMediaSeeking* s) { return s->QueryPreferredFormat(p); });
}

STDMETHODIMP SeekingPassThru::GetTimeFormat(GUID* p)
{
    if (!p) return E_POINTER;
    return Seeking([&](IMediaSeeking* s) { return s->GetTimeFormat(p); });
}

STDMETHODIMP SeekingPassThru::IsUsingTimeFormat(const GUID* p)
{
    if (!p) return E_POINTER;
    return Seeking([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(p); });
}

STDMETHODIMP SeekingPassThru::SetTimeFormat(const GUID* p)
{
    if (!p) return E_POINTER;
    // Changes the format on the peer, so later positions and durations read through this object
    // are in the new unit.
    return Seeking([&](IMediaSeeking* s) { return s->SetTimeFormat(p); });
}

STDMETHODIMP SeekingPassThru::GetDuration(LONGLONG* p)
{
    if (!p) return E_POINTER;
    return Seeking([&](IMediaSeeking* s) { return s->GetDuration(p); });
}

STDMETHODIMP SeekingPassThru::GetStopPosition(LONGLONG* p)
{
    if (!p) return E_POINTER;
    return Seeking([&](IMediaSeeking* s) { return s->GetStopPosition(p); });
}

STDMETHODIMP SeekingPassThru::GetCurrentPosition(LONGLONG* p)
{
    if (!p) return E_POINTER;
    return Seeking([&](IMediaSeeking* s) { return s->GetCurrentPosition(p); });
}

STDMETHODIMP SeekingPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                                const GUID* pSourceFormat)
{
    // Only the target is checked. A null format pointer is legal in IMediaSeeking and stands for
    // the current time format, so it must reach the peer.
    if (!pTarget) return E_POINTER;
    return Seeking([&](IMediaSeeking* s) {
        return s->ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat);
    });
}

STDMETHODIMP SeekingPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                           DWORD dwStopFlags)
{
    // The pointers are not checked because the flags decide whether they matter: with
    // AM_SEEKING_NoPositioning a position is not used. The peer may also write through them, under
    // AM_SEEKING_ReturnTime.
    return Seeking(
        [&](IMediaSeeking* s) { return s->SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags); });
}

STDMETHODIMP SeekingPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop)
{
    // Null pointers are passed on, and the peer decides whether a caller may ask for just one of
    // the two.
    return Seeking([&](IMediaSeeking* s) { return s->GetPositions(pCurrent, pStop); });
}

STDMETHODIMP SeekingPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest)
{
    return Seeking([&](IMediaSeeking* s) { return s->GetAvailable(pEarliest, pLatest); });
}

STDMETHODIMP SeekingPassThru::SetRate(double dRate)
{
    // No range is imposed here; zero or negative rates are the peer's to accept or refuse.
    return Seeking([&](IMediaSeeking* s) { return s->SetRate(dRate); });
}

STDMETHODIMP SeekingPassThru::GetRate(double* p)
{
    if (!p) return E_POINTER;
    return Seeking([&](IMediaSeeking* s) { return s->GetRate(p); });
}

STDMETHODIMP SeekingPassThru::GetPreroll(LONGLONG* p)
{
    if (!p) return E_POINTER;
    return Seeking([&](IMediaSeeking* s) { return s->GetPreroll(p); });
}

// --- IDispatch: no type information on this platform. ----------------------------------

STDMETHODIMP SeekingPassThru::GetTypeInfoCount(UINT*)
{
    // The four IDispatch methods have to exist because IMediaPosition derives from IDispatch. They
    // leave their out arguments unwritten, so a caller must look at the result first.
    return E_NOTIMPL;
}
STDMETHODIMP SeekingPassThru::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}
STDMETHODIMP SeekingPassThru::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}
STDMETHODIMP SeekingPassThru::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return E_NOTIMPL;
}

// --- IMediaPosition ------------------------------------------------------------------

STDMETHODIMP SeekingPassThru::get_Duration(REFTIME* p)
{
    if (!p) return E_POINTER;
    // REFTIME is a double in seconds, while IMediaSeeking counts in units of the current time
    // format: 1.5 here is 15000000 there in 100-ns units. Nothing is converted, since the peer's
    // own IMediaPosition is called.
    return Position([&](IMediaPosition* m) { return m->get_Duration(p); });
}

STDMETHODIMP SeekingPassThru::put_CurrentPosition(REFTIME t)
{
    return Position([&](IMediaPosition* m) { return m->put_CurrentPosition(t); });
}

STDMETHODIMP SeekingPassThru::get_CurrentPosition(REFTIME* p)
{
    if (!p) return E_POINTER;
    return Position([&](IMediaPosition* m) { return m->get_CurrentPosition(p); });
}

STDMETHODIMP SeekingPassThru::get_StopTime(REFTIME* p)
{
    if (!p) return E_POINTER;
    return Position([&](IMediaPosition* m) { return m->get_StopTime(p); });
}

STDMETHODIMP SeekingPassThru::put_StopTime(REFTIME t)
{
    return Position([&](IMediaPosition* m) { return m->put_StopTime(t); });
}

STDMETHODIMP SeekingPassThru::get_PrerollTime(REFTIME* p)
{
    if (!p) return E_POINTER;
    return Position([&](IMediaPosition* m) { return m->get_PrerollTime(p); });
}

STDMETHODIMP SeekingPassThru::put_PrerollTime(REFTIME t)
{
    return Position([&](IMediaPosition* m) { return m->put_PrerollTime(t); });
}

STDMETHODIMP SeekingPassThru::put_Rate(double r)
{
    return Position([&](IMediaPosition* m) { return m->put_Rate(r); });
}

STDMETHODIMP SeekingPassThru::get_Rate(double* p)
{
    if (!p) return E_POINTER;
    return Position([&](IMediaPosition* m) { return m->get_Rate(p); });
}

STDMETHODIMP SeekingPassThru::CanSeekForward(LONG* p)
{
    if (!p) return E_POINTER;
    // The answer is in *p, not in the HRESULT. It stays unwritten when Upstream fails.
    return Position([&](IMediaPosition* m) { return m->CanSeekForward(p); });
}

STDMETHODIMP SeekingPassThru::CanSeekBackward(LONG* p)
{
    if (!p) return E_POINTER;
    return Position([&](IMediaPosition* m) { return m->CanSeekBackward(p); });
}

} // namespace platform::dshow
