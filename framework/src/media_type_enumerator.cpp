// IEnumMediaTypes over a PinBase.
#include <framework/media_type_enumerator.h>

#include <climits>
#include <cstring>
#include <limits>
#include <new>

#include <framework/media_type_record.h>
#include <framework/pin_base.h>

namespace framework {
namespace {

// The pin's index-th type; positions beyond int range have no type.
HRESULT Propose(PinBase* pin, ULONG index, MediaTypeRecord* mt)
{
    if (index > static_cast<ULONG>(INT_MAX)) return VFW_S_NO_MORE_ITEMS;
    return pin->ProposeType(static_cast<int>(index), mt);
}

}  // namespace

// The counted reference in pinRef_ keeps pin_ valid for the enumerator's lifetime; version_ marks
// the type list that position_ counts in.
MediaTypeEnumerator::MediaTypeEnumerator(PinBase* pin)
    : pin_(pin), pinRef_(ComRef<IPin>::Retain(pin->AsPin())), version_(pin->TypeListVersion())
{
}

HRESULT MediaTypeEnumerator::Create(PinBase* pin, IEnumMediaTypes** out)
{
    *out = new (std::nothrow) MediaTypeEnumerator(pin);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Once the pin's list version has moved on, Next, Skip and Clone fail until Reset takes up the new
// version.
bool MediaTypeEnumerator::InSync() const { return pin_->TypeListVersion() == version_; }

HRESULT MediaTypeEnumerator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid != IID_IEnumMediaTypes && riid != IID_IUnknown) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IEnumMediaTypes*>(this);
    AddRef();
    return S_OK;
}

ULONG MediaTypeEnumerator::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG MediaTypeEnumerator::Release()
{
    // The count comes from fetch_sub's result: reading refs_ again after the decrement could touch
    // an object that another thread has already deleted.
    LONG count = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
}

HRESULT MediaTypeEnumerator::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched)
{
    if (!types) return E_POINTER;
    if (!InSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    // Without fetched the caller could not tell how many of several types arrived, so null is
    // accepted only for a count of 0 or 1.
    if (fetched)
        *fetched = 0;
    else if (count > 1)
        return E_INVALIDARG;
    ULONG delivered = 0;
    while (delivered < count) {
        MediaTypeRecord work;
        HRESULT hr = Propose(pin_, position_++, &work);
        if (hr != S_OK) break;
        auto* out = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        if (!out) break;
        // The block and the pUnk reference move to the handed-out record.
        std::memcpy(out, static_cast<AM_MEDIA_TYPE*>(&work), sizeof(AM_MEDIA_TYPE));
        // work must give up the block and the reference before it leaves scope at the end of this
        // pass, or both would have two owners.
        work.cbFormat = 0;
        work.pbFormat = nullptr;
        work.pUnk = nullptr;
        types[delivered++] = out;
    }
    if (fetched) *fetched = delivered;
    return delivered == count ? S_OK : S_FALSE;
}

HRESULT MediaTypeEnumerator::Skip(ULONG count)
{
    if (!InSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    // ULONG is 32 bits here, narrower than the C library's ULONG_MAX: saturate
    // at ULONG's own top so that a long skip stays at the end, never wraps.
    constexpr ULONG kLast = std::numeric_limits<ULONG>::max();
    // Comparing with the room left avoids overflow in the sum: at position 5, a count up to kLast
    // - 5 is added and a larger one lands on kLast.
    position_ = count > kLast - position_ ? kLast : position_ + count;
    if (position_ == 0) return S_FALSE;
    MediaTypeRecord work;
    // The skip succeeds if the last type passed over exists. With 3 types, skipping 3 from the
    // start probes index 2 and gives S_OK, while skipping 4 probes index 3 and gives S_FALSE.
    return Propose(pin_, position_ - 1, &work) == S_OK ? S_OK : S_FALSE;
}

HRESULT MediaTypeEnumerator::Reset()
{
    position_ = 0;
    version_ = pin_->TypeListVersion();
    return S_OK;
}

HRESULT MediaTypeEnumerator::Clone(IEnumMediaTypes** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!InSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    auto* copy = new (std::nothrow) MediaTypeEnumerator(pin_);
    if (!copy) return E_OUTOFMEMORY;
    copy->position_ = position_;
    // The constructor gave the copy the pin's current version. Taking over version_ keeps both
    // enumerators in step even if the list changed after the InSync test.
    copy->version_ = version_;
    *out = copy;
    return S_OK;
}

}  // namespace framework
