// MediaTypeEnumerator: the IEnumMediaTypes that IPin::EnumMediaTypes hands
// out. It asks its pin for the n-th type it offers (PinBase::ProposeType) and
// hands each out as a task-memory record that the caller frees with
// FreeAllocatedType. A change of the pin's type list version is reported by
// Next, Skip and Clone (VFW_E_ENUM_OUT_OF_SYNC) until Reset. One enumerator is
// used by one thread at a time; its reference count alone is atomic.
#pragma once

#include <atomic>

#include <framework/com_ref.h>
#include <platform/dshow.h>

namespace framework {

class PinBase;

class MediaTypeEnumerator final : public IEnumMediaTypes {
public:
    // *out = a new enumerator over pin (count 1): S_OK, E_OUTOFMEMORY.
    static HRESULT Create(PinBase* pin, IEnumMediaTypes** out);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** out) override;

private:
    explicit MediaTypeEnumerator(PinBase* pin);
    ~MediaTypeEnumerator() = default;
    bool InSync() const;

    ULONG position_ = 0;   // number of the next type to ask for
    PinBase* pin_;         // kept alive by pinRef_
    ComRef<IPin> pinRef_;
    LONG version_ = 0;     // the pin's TypeListVersion at creation or Reset
    std::atomic<LONG> refs_{1};
};

}  // namespace framework
