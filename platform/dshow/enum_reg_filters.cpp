/*
 * Walks a shared, immutable list of registered filters and hands out each entry as a
 * self-contained task-memory record. The position is the only state that changes after creation
 * apart from the reference count, so the lock covers the position while the list is read freely.
 * Next moves the position only once its whole batch has been built, and Clone passes the same list
 * and the current position back to Create.
 */
#include "dshow/enum_reg_filters.h"

#include <cassert>
#include <cstring>
#include <new>

namespace platform::dshow {
namespace {

// One block: the record, then the name with its terminator.
REGFILTER* NewRecord(const RegisteredFilter& filter)
{
    // The name starts directly behind the record, so the record's size must leave that address
    // aligned for WCHAR.
    static_assert(sizeof(REGFILTER) % alignof(WCHAR) == 0);
    // The terminator is counted in: a name of 3 characters takes (3 + 1) * 2 = 8 bytes, and the
    // memcpy below brings the terminator along from c_str().
    const size_t nameBytes = (filter.name.size() + 1) * sizeof(WCHAR);
    auto* record = static_cast<REGFILTER*>(CoTaskMemAlloc(sizeof(REGFILTER) + nameBytes));
    if (!record) return nullptr;
    record->Clsid = filter.clsid;
    record->Name = reinterpret_cast<WCHAR*>(record + 1);
    std::memcpy(record->Name, filter.name.c_str(), nameBytes);
    return record;
}

} // namespace

HRESULT EnumRegFilters::Create(List list, size_t position, IEnumRegFilters** out)
{
    *out = nullptr;
    auto* e = new (std::nothrow) EnumRegFilters(std::move(list), position);
    if (!e) return E_OUTOFMEMORY;
    // The count starts at zero; this first reference belongs to the caller.
    e->AddRef();
    *out = e;
    return S_OK;
}

STDMETHODIMP EnumRegFilters::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumRegFilters) {
        *ppv = static_cast<IEnumRegFilters*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) EnumRegFilters::AddRef()
{
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

STDMETHODIMP_(ULONG) EnumRegFilters::Release()
{
    const ULONG before = refs_.fetch_sub(1, std::memory_order_acq_rel);
    assert(before != 0 && "IEnumRegFilters::Release without references");
    if (before == 1) delete this;
    // The result comes from the local, since the object may be gone by now.
    return before - 1;
}

// S_OK when cFilters records were handed out, S_FALSE when fewer were left.
// pcFetched may be null only when one record is asked for.
STDMETHODIMP EnumRegFilters::Next(ULONG cFilters, REGFILTER** apRegFilter, ULONG* pcFetched)
{
    if (pcFetched) *pcFetched = 0;
    if (!apRegFilter) return E_POINTER;
    if (!pcFetched && cFilters != 1) return E_INVALIDARG;
    std::lock_guard lock(lock_);
    ULONG fetched = 0;
    // With 5 entries, position 3 and cFilters 4, the loop stops after 2 records; the position
    // becomes 5 and the result is S_FALSE. A request for zero records gives S_OK.
    while (fetched < cFilters && position_ + fetched < list_->size()) {
        REGFILTER* record = NewRecord((*list_)[position_ + fetched]);
        if (!record) { // hand out nothing rather than part
            // The position has not moved yet, so a later call starts again at the same entry.
            while (fetched > 0)
                CoTaskMemFree(apRegFilter[--fetched]);
            return E_OUTOFMEMORY;
        }
        apRegFilter[fetched++] = record;
    }
    position_ += fetched;
    if (pcFetched) *pcFetched = fetched;
    return fetched == cFilters ? S_OK : S_FALSE;
}

STDMETHODIMP EnumRegFilters::Skip(ULONG cFilters)
{
    std::lock_guard lock(lock_);
    // The position never passes the list's size, so this cannot wrap. Comparing with what is left
    // also avoids a sum that could overflow.
    const size_t left = list_->size() - position_;
    if (cFilters > left) {
        position_ = list_->size();
        return S_FALSE;
    }
    position_ += cFilters;
    return S_OK;
}

STDMETHODIMP EnumRegFilters::Reset()
{
    std::lock_guard lock(lock_);
    position_ = 0;
    return S_OK;
}

STDMETHODIMP EnumRegFilters::Clone(IEnumRegFilters** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    size_t position;
    {
        // Only the position needs the lock; it is let go before Create allocates the clone.
        std::lock_guard lock(lock_);
        position = position_;
    }
    return Create(list_, position, ppEnum);
}

} // namespace platform::dshow
