/*
 * Walks the graph's filter list for a COM caller and hands out counted references in list order.
 * The list is read through a position and the version noted at creation or Reset, so a change in
 * the graph ends the walk with an error instead of skipped or repeated filters. After that error
 * only Reset, which takes the current version and returns to the first filter, makes the
 * enumerator usable again.
 */
#include "dshow/graph_enum_filters.h"

#include <new>

#include "dshow/graph_pins.h"

namespace platform::dshow {

GraphFilterEnumerator::GraphFilterEnumerator(IUnknown* graph, const FilterList& list, size_t position,
                                             LONG version)
    : graph_(Retain(graph)), list_(list), position_(position), version_(version)
{
}

HRESULT GraphFilterEnumerator::Create(IUnknown* graph, const FilterList& list, IEnumFilters** out)
{
    if (!out) return E_POINTER;
    *out = new (std::nothrow) GraphFilterEnumerator(graph, list, 0, list.Version());
    // The new object's count is still 0 here; the AddRef below becomes the caller's one reference.
    if (!*out) return E_OUTOFMEMORY;
    (*out)->AddRef();
    return S_OK;
}

HRESULT GraphFilterEnumerator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumFilters) {
        *ppv = static_cast<IEnumFilters*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG GraphFilterEnumerator::AddRef()
{
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG GraphFilterEnumerator::Release()
{
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT GraphFilterEnumerator::Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched)
{
    if (!ppFilter || (!pcFetched && cFilters != 1)) return E_POINTER;
    std::lock_guard guard(lock_);
    ULONG fetched = 0;
    HRESULT hr = S_OK;
    // With 3 filters in the list, Next(5) from the start stores 3, stops at the end and returns
    // S_FALSE.
    while (fetched < cFilters) {
        ComRef<IBaseFilter> filter;
        hr = list_.At(position_, version_, filter);
        if (hr != S_OK) break;
        ppFilter[fetched++] = filter.Detach();
        ++position_;
    }
    if (pcFetched) *pcFetched = fetched;
    if (FAILED(hr)) {
        // Out of sync: nothing handed out is valid any more.
        while (fetched > 0) {
            ppFilter[--fetched]->Release();
            ppFilter[fetched] = nullptr;
        }
        if (pcFetched) *pcFetched = 0;
        return hr;
    }
    return fetched == cFilters ? S_OK : S_FALSE;
}

HRESULT GraphFilterEnumerator::Skip(ULONG cFilters)
{
    std::lock_guard guard(lock_);
    // Skipping 5 from position 2 of 3 asks about 7, so the position ends at 3 with S_FALSE.
    HRESULT hr = list_.CheckPosition(position_ + cFilters, version_);
    if (FAILED(hr)) return hr;
    if (hr == S_OK) {
        position_ += cFilters;
        return S_OK;
    }
    position_ = list_.Count();
    return S_FALSE;
}

HRESULT GraphFilterEnumerator::Reset()
{
    std::lock_guard guard(lock_);
    position_ = 0;
    version_ = list_.Version();
    return S_OK;
}

HRESULT GraphFilterEnumerator::Clone(IEnumFilters** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    std::lock_guard guard(lock_);
    // The clone takes over version_, not the list's current one, so a change right after this
    // check leaves it out of sync too.
    HRESULT hr = list_.CheckPosition(position_, version_);
    if (FAILED(hr)) return hr;
    *ppEnum = new (std::nothrow) GraphFilterEnumerator(graph_.get(), list_, position_, version_);
    if (!*ppEnum) return E_OUTOFMEMORY;
    (*ppEnum)->AddRef();
    return S_OK;
}

} // namespace platform::dshow
