// PinEnumerator: the IEnumPins that IBaseFilter::EnumPins hands out.
//
// It holds a counted reference on its filter and walks the filter's pins by
// index (FilterBase::PinAt). When the filter's pin list version changes, Next
// starts again from the first pin but skips every pin it already returned;
// Skip and Clone report VFW_E_ENUM_OUT_OF_SYNC instead. One enumerator is used
// by one thread at a time; its reference count alone is atomic.
#pragma once

#include <atomic>

#include <framework/com_ref.h>
#include <framework/object_list.h>
#include <platform/dshow.h>

namespace framework {

class FilterBase;

class PinEnumerator final : public IEnumPins {
public:
    // *out = a new enumerator over filter (count 1): S_OK, E_OUTOFMEMORY.
    static HRESULT Create(FilterBase* filter, IEnumPins** out);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override;

private:
    explicit PinEnumerator(FilterBase* filter);
    ~PinEnumerator() = default;
    void Refresh();

    int position_ = 0;    // index of the next pin to look at
    int pinCount_ = 0;    // the filter's PinCount at creation, Reset or refresh
    FilterBase* filter_;  // kept alive by filterRef_
    ComRef<IBaseFilter> filterRef_;
    LONG version_ = 0;    // the filter's PinListVersion at the same moment
    std::atomic<LONG> refs_{1};
    ObjectList handedOut_;   // IPin pointers returned by Next
};

}  // namespace framework
