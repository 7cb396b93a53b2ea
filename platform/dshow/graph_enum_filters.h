// GraphFilterEnumerator: the IEnumFilters that IFilterGraph::EnumFilters hands
// out, walking the graph's FilterList in its order (the order of adding).
//
// It remembers the list version it was made (or last Reset) at: once the
// graph has gained or lost a filter, Next, Skip and Clone answer
// VFW_E_ENUM_OUT_OF_SYNC until Reset. It reads the list entry by entry (no
// copy of the list), and holds a counted reference on the graph so that the
// list outlives it. One enumerator is meant for one thread at a time; its
// position is still guarded, so sharing it is safe, only not meaningful.
#pragma once

#include <atomic>
#include <mutex>

#include <platform/dshow.h>

#include "dshow/com_ref.h"
#include "dshow/graph_filter_list.h"

namespace platform::dshow {

class GraphFilterEnumerator final : public IEnumFilters {
public:
    // *out = a new enumerator (count 1) over list, owned by graph.
    static HRESULT Create(IUnknown* graph, const FilterList& list, IEnumFilters** out);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cFilters) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumFilters** ppEnum) override;

private:
    GraphFilterEnumerator(IUnknown* graph, const FilterList& list, size_t position, LONG version);
    ~GraphFilterEnumerator() = default;

    std::atomic<ULONG> refs_{0};
    ComRef<IUnknown> graph_; // keeps list_ alive
    const FilterList& list_;
    std::mutex lock_; // guards position_ and version_; innermost but for the list's own lock
    size_t position_;
    LONG version_;
};

} // namespace platform::dshow
