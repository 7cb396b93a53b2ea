// FilterList: the filters of one graph with their names, in the order they
// were added. That order is the graph's enumeration order (EnumFilters) and
// stays the same while the graph does; removing a filter keeps the order of
// the others. Every change bumps a version that enumerators compare.
//
// Names are unique within the graph and at most MAX_FILTER_NAME - 1
// characters (what FILTER_INFO carries); a taken name gets a suffix " 0001",
// " 0002", ... Filters are held with counted references and known by their COM
// identity (IUnknown), so one object cannot be added twice.
//
// Thread safety: every method is safe from any thread. The list's mutex is
// innermost: nothing is called with it held but AddRef, and references that
// leave the list are released by the caller, outside it.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <platform/dshow.h>

#include "dshow/com_ref.h"

namespace platform::dshow {

class FilterList {
public:
    // Adds filter (identity: its IUnknown) under name made unique; stored
    // receives the name used. S_OK, VFW_S_DUPLICATE_NAME when the name was
    // changed, E_INVALIDARG when the filter is in the list already,
    // VFW_E_DUPLICATE_NAME when no suffix is free. registeredAsRenderer is
    // kept for RegisteredAsRenderer.
    HRESULT Add(IBaseFilter* filter, IUnknown* identity, std::u16string_view name, bool registeredAsRenderer,
                std::u16string& stored);
    // The list's reference on the filter, or none when it is not listed.
    ComRef<IBaseFilter> Remove(IUnknown* identity);
    // Empties the list and hands over every reference, in list order.
    std::vector<ComRef<IBaseFilter>> TakeAll();

    bool Contains(IUnknown* identity) const;
    // What the filter's registration said when it was added (false when it
    // is not listed).
    bool RegisteredAsRenderer(IUnknown* identity) const;
    ComRef<IBaseFilter> FindByName(std::u16string_view name) const;
    std::vector<ComRef<IBaseFilter>> Snapshot() const;
    // The filters with their names, in list order, and the version they were
    // copied at (the graph publisher's copy of the topology).
    struct Named {
        ComRef<IBaseFilter> filter;
        IUnknown* identity;
        std::u16string name;
    };
    std::vector<Named> SnapshotNamed(LONG* version) const;
    size_t Count() const;
    LONG Version() const;
    // The filter at index for an enumerator made at version: S_OK, S_FALSE
    // past the end, VFW_E_ENUM_OUT_OF_SYNC when the list changed since.
    HRESULT At(size_t index, LONG version, ComRef<IBaseFilter>& out) const;
    // Whether an enumerator made at version may move to index (its end
    // included): S_OK, S_FALSE past the end, VFW_E_ENUM_OUT_OF_SYNC.
    HRESULT CheckPosition(size_t index, LONG version) const;

private:
    struct Entry {
        ComRef<IBaseFilter> filter;
        IUnknown* identity; // the filter's IUnknown; only compared
        std::u16string name;
        bool registeredAsRenderer;
    };

    bool NameTaken(std::u16string_view name) const; // lock_ held

    mutable std::mutex lock_; // guards entries_ and version_
    std::vector<Entry> entries_;
    LONG version_ = 1;
};

// The name a filter gets when it is added without one: its registered name
// (HKCR\CLSID\{clsid} default value, else the filter mapper's entry), else
// the class identifier's text.
std::u16string DefaultFilterName(IBaseFilter* filter);

} // namespace platform::dshow
