// EnumRegFilters: the IEnumRegFilters that IFilterMapper::EnumMatchingFilters
// hands out, over the filters that matched when it was made.
//
// The list is a snapshot: registrations made or removed afterwards do not show
// (so Next never answers VFW_E_ENUM_OUT_OF_SYNC). Clones share the snapshot
// and start at the position of their original. Each REGFILTER from Next is
// one task-memory block that also holds the name (Name points into it); the
// caller frees it with one CoTaskMemFree. Safe from any thread.
#pragma once

#include "dshow/filter_registry.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <platform/dshow.h>
#include <vector>

namespace platform::dshow {

class EnumRegFilters final : public IEnumRegFilters {
public:
    using List = std::shared_ptr<const std::vector<RegisteredFilter>>;

    // Hands out a new enumerator over list at position as IEnumRegFilters.
    static HRESULT Create(List list, size_t position, IEnumRegFilters** out);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IEnumRegFilters
    STDMETHODIMP Next(ULONG cFilters, REGFILTER** apRegFilter, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cFilters) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumRegFilters** ppEnum) override;

private:
    EnumRegFilters(List list, size_t position) : list_(std::move(list)), position_(position) {}
    ~EnumRegFilters() = default;

    std::atomic<ULONG> refs_{0};
    const List list_;
    std::mutex lock_; // guards position_; nothing is called with it held but task-memory allocation
    size_t position_;
};

} // namespace platform::dshow
