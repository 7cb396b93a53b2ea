// IEnumPins over a FilterBase.
#include <framework/pin_enumerator.h>

#include <algorithm>
#include <new>

#include <framework/filter_base.h>
#include <framework/pin_base.h>

namespace framework {

// Walks a filter's pins and uses the version of the pin list to notice changes. Refresh records
// version and count and returns to the first pin; Next does this by itself when the version has
// moved, while Skip and Clone fail with VFW_E_ENUM_OUT_OF_SYNC until Next or Reset has caught up.
// handedOut_ remembers the pins already returned and is emptied by Reset alone. The reference in
// filterRef_ keeps the filter alive as long as the enumerator.
PinEnumerator::PinEnumerator(FilterBase* filter)
    : filter_(filter), filterRef_(ComRef<IBaseFilter>::Retain(filter->AsBaseFilter()))
{
    Refresh();
}

HRESULT PinEnumerator::Create(FilterBase* filter, IEnumPins** out)
{
    *out = new (std::nothrow) PinEnumerator(filter);
    return *out ? S_OK : E_OUTOFMEMORY;
}

void PinEnumerator::Refresh()
{
    version_ = filter_->PinListVersion();
    pinCount_ = filter_->PinCount();
    position_ = 0;
}

HRESULT PinEnumerator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid != IID_IEnumPins && riid != IID_IUnknown) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IEnumPins*>(this);
    AddRef();
    return S_OK;
}

ULONG PinEnumerator::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG PinEnumerator::Release()
{
    LONG count = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // After the delete refs_ is gone, which is why the local count is returned.
    if (count == 0) delete this;
    return count;
}

HRESULT PinEnumerator::Next(ULONG count, IPin** pins, ULONG* fetched)
{
    if (!pins) return E_POINTER;
    if (fetched)
        *fetched = 0;
    else if (count > 1)
        return E_INVALIDARG;
    // A changed pin list restarts the walk; the handed-out list keeps the
    // pins already returned from being returned again.
    if (filter_->PinListVersion() != version_) Refresh();
    // Clamped at 0 before the unsigned cast, as a negative rest would turn into a huge number.
    // With 3 pins, position 1 and count 5, wanted is 2.
    ULONG wanted = std::min<ULONG>(count, static_cast<ULONG>(std::max(pinCount_ - position_, 0)));
    if (wanted == 0) return S_FALSE;
    ULONG stored = 0;
    while (position_ < pinCount_ && stored < wanted) {
        PinBase* pin = filter_->PinAt(position_++);
        if (!pin) {
            // Pins stored before this failure already carry references, and the caller learns from
            // fetched how many to release.
            if (fetched) *fetched = stored;
            return VFW_E_ENUM_OUT_OF_SYNC;
        }
        IPin* itf = pin->AsPin();
        if (handedOut_.Contains(itf)) continue;
        if (!handedOut_.Add(itf)) break;
        itf->AddRef();
        pins[stored++] = itf;
    }
    if (fetched) *fetched = stored;
    // Pins skipped as already handed out can leave stored below wanted; asking for 3 and getting 2
    // gives S_FALSE.
    return stored == count ? S_OK : S_FALSE;
}

HRESULT PinEnumerator::Skip(ULONG count)
{
    if (filter_->PinListVersion() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG left = static_cast<ULONG>(std::max(pinCount_ - position_, 0));
    if (left < count) {
        position_ = pinCount_;
        return S_FALSE;
    }
    // count is at most left here, so it fits an int and position_ cannot pass pinCount_.
    position_ += static_cast<int>(count);
    return S_OK;
}

HRESULT PinEnumerator::Reset()
{
    Refresh();
    handedOut_.Clear();
    return S_OK;
}

HRESULT PinEnumerator::Clone(IEnumPins** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (filter_->PinListVersion() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
    auto* copy = new (std::nothrow) PinEnumerator(filter_);
    if (!copy) return E_OUTOFMEMORY;
    // The constructor started the clone at position 0; these copies put it at the same point of
    // the walk as this one.
    copy->position_ = position_;
    copy->pinCount_ = pinCount_;
    copy->version_ = version_;
    if (!copy->handedOut_.CopyFrom(handedOut_)) {
        copy->Release();
        return E_OUTOFMEMORY;
    }
    *out = copy;
    return S_OK;
}

}  // namespace framework
