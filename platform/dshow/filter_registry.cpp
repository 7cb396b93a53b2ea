/*
 * Searches the registered filters and builds the registry paths that the mapper writes to.
 * FindMatchingFilters walks the subkeys of HKCR\Filter and gives each to ReadMatching, which reads
 * the merit and pins from the filter's class key. HasPin then looks for one pin that meets the
 * direction, rendered and type conditions together, with PinAcceptsType comparing the type keys.
 * Damaged or vanished entries are skipped on the way, while an error in listing the filters ends
 * the search.
 */
#include "dshow/filter_registry.h"

#include "dshow/registry_key.h"

#include <algorithm>

namespace platform::dshow {
namespace {

// Has no test for success, so callers pass only errors.
HRESULT FromWin32(LONG e)
{
    return HRESULT_FROM_WIN32(DWORD(e));
}

// False for a key name that does not parse, which the callers skip.
bool ParseGuid(const std::u16string& text, GUID& guid)
{
    return SUCCEEDED(CLSIDFromString(text.c_str(), &guid));
}

bool TypeMatches(REFGUID asked, REFGUID registered)
{
    return asked == GUID_NULL || registered == GUID_NULL || asked == registered;
}

// Whether one of the pin's Types\{major}\{sub} keys matches major/sub.
bool PinAcceptsType(const RegistryKey& pin, REFGUID major, REFGUID sub)
{
    // A query without a type also accepts a pin that has no Types key; a query with one does not.
    if (major == GUID_NULL && sub == GUID_NULL) return true;
    RegistryKey types;
    if (types.Open(pin.get(), u"Types") != ERROR_SUCCESS) return false;
    std::u16string majorName, subName;
    for (DWORD i = 0; types.SubkeyAt(i, majorName) == ERROR_SUCCESS; ++i) {
        GUID registeredMajor;
        if (!ParseGuid(majorName, registeredMajor) || !TypeMatches(major, registeredMajor)) continue;
        // With any subtype asked, the matching major key is enough, even if it has no subkeys.
        if (sub == GUID_NULL) return true;
        RegistryKey subs;
        if (subs.Open(types.get(), majorName) != ERROR_SUCCESS) continue;
        for (DWORD j = 0; subs.SubkeyAt(j, subName) == ERROR_SUCCESS; ++j) {
            GUID registeredSub;
            if (ParseGuid(subName, registeredSub) && TypeMatches(sub, registeredSub)) return true;
        }
    }
    return false;
}

// Whether the filter has a pin of that direction, rendered when asked, that
// matches the type.
bool HasPin(const RegistryKey& filter, PIN_DIRECTION direction, REFGUID major, REFGUID sub, bool rendered)
{
    RegistryKey pins;
    if (pins.Open(filter.get(), u"Pins") != ERROR_SUCCESS) return false;
    std::u16string name;
    for (DWORD i = 0; pins.SubkeyAt(i, name) == ERROR_SUCCESS; ++i) {
        RegistryKey pin;
        DWORD value = 0;
        if (pin.Open(pins.get(), name) != ERROR_SUCCESS) continue;
        if (pin.ReadDword(u"Direction", value) != ERROR_SUCCESS || value != DWORD(direction)) continue;
        // A pin without an IsRendered value counts as not rendered.
        if (rendered && (pin.ReadDword(u"IsRendered", value) != ERROR_SUCCESS || value == 0)) continue;
        if (PinAcceptsType(pin, major, sub)) return true;
    }
    return false;
}

// Reads one listed filter; false when it does not meet the query. The
// conditions are tested cheapest first, the name read last.
bool ReadMatching(const RegistryKey& list, const std::u16string& keyName, const FilterQuery& query,
                  RegisteredFilter& filter)
{
    if (!ParseGuid(keyName, filter.clsid)) return false;
    RegistryKey cls;
    const bool hasClass = cls.Open(HKEY_CLASSES_ROOT, FilterClassPath(filter.clsid)) == ERROR_SUCCESS;
    if (!hasClass || cls.ReadDword(u"Merit", filter.merit) != ERROR_SUCCESS) filter.merit = MERIT_NORMAL;
    if (filter.merit < query.minMerit) return false;
    if (query.input || query.render) {
        // input and render share one HasPin call, so the same pin must accept the type and be
        // rendered. A filter without a class key can match only a query that asks for no pins.
        if (!hasClass || !HasPin(cls, PINDIR_INPUT, query.inMajor, query.inSub, query.render)) return false;
    }
    if (query.output) {
        if (!hasClass || !HasPin(cls, PINDIR_OUTPUT, query.outMajor, query.outSub, false)) return false;
    }
    RegistryKey entry;
    if (entry.Open(list.get(), keyName) != ERROR_SUCCESS) return false; // removed meanwhile
    if (entry.ReadString(u"", filter.name) != ERROR_SUCCESS) filter.name.clear();
    return true;
}

} // namespace

HRESULT FindMatchingFilters(const FilterQuery& query, std::vector<RegisteredFilter>& found)
{
    // On failure found may hold the filters read so far, unsorted, so callers must check the
    // result first.
    found.clear();
    RegistryKey list;
    LONG e = list.Open(HKEY_CLASSES_ROOT, u"Filter");
    if (e == ERROR_FILE_NOT_FOUND) return S_OK; // nothing registered yet
    if (e != ERROR_SUCCESS) return FromWin32(e);
    std::u16string keyName;
    for (DWORD i = 0;; ++i) {
        e = list.SubkeyAt(i, keyName);
        if (e == ERROR_NO_MORE_ITEMS) break;
        if (e != ERROR_SUCCESS) return FromWin32(e);
        RegisteredFilter filter;
        if (ReadMatching(list, keyName, query, filter)) found.push_back(std::move(filter));
    }
    // The stable sort keeps registry order among equals: merits A normal, B preferred, C normal
    // come out as B, A, C.
    std::stable_sort(found.begin(), found.end(),
                     [](const RegisteredFilter& a, const RegisteredFilter& b) { return a.merit > b.merit; });
    return S_OK;
}

std::u16string FilterListPath(REFCLSID filter)
{
    return u"Filter\\" + GuidText(filter);
}
std::u16string FilterClassPath(REFCLSID filter)
{
    return u"CLSID\\" + GuidText(filter);
}
// The pin name is not checked here; FilterMapper runs CheckPinName before each use.
std::u16string PinPath(REFCLSID filter, std::u16string_view pin)
{
    return FilterClassPath(filter) + u"\\Pins\\" + std::u16string(pin);
}
std::u16string FilterInstancePath(REFCLSID instance)
{
    return u"FilterInstance\\" + GuidText(instance);
}

} // namespace platform::dshow
