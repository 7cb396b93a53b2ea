/*
 * Creates the aggregated pass-through on the first request, publishes it in object_ without a
 * lock, and serves later requests from there until Reset.
 */
#include "lazy_seeking.h"

#include <framework/com_ref.h>
#include <platform/com.h>

namespace stockfilters {

HRESULT LazySeeking::QueryInterface(IUnknown* outer, BOOL renderer, IPin* upstream, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IUnknown* object = object_.load(std::memory_order_acquire);
    if (!object) {
        HRESULT hr = Create(outer, renderer, upstream, &object);
        if (FAILED(hr)) return hr;
    }
    return object->QueryInterface(riid, ppv);
}

void LazySeeking::Reset()
{
    if (IUnknown* object = object_.exchange(nullptr)) object->Release();
}

HRESULT LazySeeking::Create(IUnknown* outer, BOOL renderer, IPin* upstream, IUnknown** made)
{
    framework::ComRef<IUnknown> object;
    // An aggregated object must be asked for IUnknown at creation; that inner pointer is the one
    // that controls its life.
    HRESULT hr = CoCreateInstance(CLSID_SeekingPassThru, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  object.OutVoid());
    if (FAILED(hr)) return hr;
    ISeekingPassThru* init = nullptr;
    hr = object->QueryInterface(IID_ISeekingPassThru, reinterpret_cast<void**>(&init));
    if (FAILED(hr)) return hr;
    // Init runs before the object is stored in object_, so another thread cannot pick up one that
    // is not set up yet.
    hr = init->Init(renderer, upstream);
    init->Release(); // reaches the owner's count: the object is aggregated
    if (FAILED(hr)) return hr;
    IUnknown* expected = nullptr; // two first requests may race; the first stored wins
    // After a lost race, expected holds the winner's pointer.
    if (object_.compare_exchange_strong(expected, object.get(), std::memory_order_acq_rel)) {
        *made = object.Detach();
    } else {
        *made = expected;
    }
    return S_OK;
}

} // namespace stockfilters
