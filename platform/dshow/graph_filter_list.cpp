/*
 * Holds the graph's filters in the order they were added, each with its COM identity, its unique
 * name and a counted reference. Lookups, copies and changes take one lock, and Add, a Remove that
 * finds its filter, and TakeAll move the version on. Readers that walk by index pass back the
 * version they started from, so a changed list is reported instead of read at shifted positions.
 * Filters are handed out as references of their own, which outlive both the lock and the entry.
 */
#include "dshow/graph_filter_list.h"

#include <algorithm>

#include "dshow/filter_registry.h"
#include "dshow/registry_key.h"

namespace platform::dshow {
namespace {

constexpr size_t kMaxName = MAX_FILTER_NAME - 1;
constexpr int kMaxSuffix = 9999;

// " 0001" style: a space and four digits.
std::u16string WithSuffix(std::u16string_view base, int n)
{
    // Cutting the base by five leaves room for the space and four digits, so the result never
    // exceeds kMaxName.
    std::u16string name(base.substr(0, kMaxName - 5));
    name += u' ';
    for (int div = 1000; div > 0; div /= 10)
        name += char16_t(u'0' + (n / div) % 10);
    return name;
}

// An empty value counts as a failure, so the caller moves on to its next source.
bool ReadDefaultValue(const std::u16string& path, std::u16string& name)
{
    RegistryKey key;
    return key.Open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS && key.ReadString(u"", name) == ERROR_SUCCESS &&
           !name.empty();
}

} // namespace

HRESULT FilterList::Add(IBaseFilter* filter, IUnknown* identity, std::u16string_view name,
                        bool registeredAsRenderer, std::u16string& stored)
{
    std::lock_guard guard(lock_);
    // Compared by identity because one COM object may show different pointers for its other
    // interfaces.
    if (std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.identity == identity; }))
        return E_INVALIDARG;
    std::u16string_view base = name.substr(0, kMaxName);
    HRESULT hr = S_OK;
    stored.assign(base);
    // Tries the plain name first, then numbers built from base, not from stored, so suffixes don't
    // pile up: with "A" and "A 0001" taken, the filter becomes "A 0002". Fails once 9999 is taken
    // too.
    for (int n = 1; NameTaken(stored); ++n) {
        if (n > kMaxSuffix) return VFW_E_DUPLICATE_NAME;
        stored = WithSuffix(base, n);
        hr = VFW_S_DUPLICATE_NAME;
    }
    Entry entry{ComRef<IBaseFilter>(), identity, stored, registeredAsRenderer};
    filter->AddRef();
    *entry.filter.Out() = filter;
    entries_.push_back(std::move(entry));
    ++version_;
    return hr;
}

// The reference is moved out to the caller, so a final Release runs after lock_ is dropped. An
// unknown identity gives an empty result and leaves the version alone.
ComRef<IBaseFilter> FilterList::Remove(IUnknown* identity)
{
    std::lock_guard guard(lock_);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.identity == identity; });
    if (it == entries_.end()) return {};
    ComRef<IBaseFilter> filter = std::move(it->filter);
    entries_.erase(it);
    ++version_;
    return filter;
}

std::vector<ComRef<IBaseFilter>> FilterList::TakeAll()
{
    std::lock_guard guard(lock_);
    std::vector<ComRef<IBaseFilter>> all;
    for (Entry& e : entries_)
        all.push_back(std::move(e.filter));
    entries_.clear();
    ++version_;
    return all;
}

bool FilterList::Contains(IUnknown* identity) const
{
    if (!identity) return false;
    std::lock_guard guard(lock_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.identity == identity; });
}

bool FilterList::RegisteredAsRenderer(IUnknown* identity) const
{
    std::lock_guard guard(lock_);
    for (const Entry& e : entries_)
        if (e.identity == identity) return e.registeredAsRenderer;
    return false;
}

ComRef<IBaseFilter> FilterList::FindByName(std::u16string_view name) const
{
    std::lock_guard guard(lock_);
    for (const Entry& e : entries_) {
        if (e.name != name) continue;
        e.filter->AddRef();
        ComRef<IBaseFilter> found;
        *found.Out() = e.filter.get();
        return found;
    }
    return {};
}

std::vector<ComRef<IBaseFilter>> FilterList::Snapshot() const
{
    std::lock_guard guard(lock_);
    std::vector<ComRef<IBaseFilter>> all(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        entries_[i].filter->AddRef();
        *all[i].Out() = entries_[i].filter.get();
    }
    return all;
}

size_t FilterList::Count() const
{
    std::lock_guard guard(lock_);
    return entries_.size();
}

std::vector<FilterList::Named> FilterList::SnapshotNamed(LONG* version) const
{
    std::lock_guard guard(lock_);
    std::vector<Named> all;
    all.reserve(entries_.size());
    for (const Entry& e : entries_) all.push_back({e.filter, e.identity, e.name});
    *version = version_;
    return all;
}

LONG FilterList::Version() const
{
    std::lock_guard guard(lock_);
    return version_;
}

HRESULT FilterList::At(size_t index, LONG version, ComRef<IBaseFilter>& out) const
{
    // Done before locking, since releasing the caller's previous filter may run that filter's
    // code.
    out.Reset();
    std::lock_guard guard(lock_);
    if (version != version_) return VFW_E_ENUM_OUT_OF_SYNC;
    if (index >= entries_.size()) return S_FALSE;
    entries_[index].filter->AddRef();
    *out.Out() = entries_[index].filter.get();
    return S_OK;
}

HRESULT FilterList::CheckPosition(size_t index, LONG version) const
{
    std::lock_guard guard(lock_);
    if (version != version_) return VFW_E_ENUM_OUT_OF_SYNC;
    // The end position is valid: with 3 entries, 3 gives S_OK and 4 gives S_FALSE.
    return index <= entries_.size() ? S_OK : S_FALSE;
}

// Takes no lock itself; Add calls it with lock_ held. The match is exact, including case.
bool FilterList::NameTaken(std::u16string_view name) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
}

// Falls back from the two registry names to the class id's text; the result need not be unique, as
// Add numbers duplicates.
std::u16string DefaultFilterName(IBaseFilter* filter)
{
    CLSID clsid;
    if (FAILED(filter->GetClassID(&clsid))) return u"Filter";
    std::u16string name;
    if (ReadDefaultValue(FilterClassPath(clsid), name) || ReadDefaultValue(FilterListPath(clsid), name))
        return name;
    return GuidText(clsid);
}

} // namespace platform::dshow
