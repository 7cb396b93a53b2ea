// The filter mapper's data in the registry, and the search over it that
// IFilterMapper::EnumMatchingFilters runs.
//
// Layout (every GUID in braced upper-case text, as StringFromGUID2 gives it):
//
//   HKCR\Filter\{filter}                   default: the filter's name
//       the mapper's list: only filters registered through the mapper are
//       enumerated, not every COM class under HKCR\CLSID
//   HKCR\CLSID\{filter}                    default: the name; Merit (REG_DWORD)
//   HKCR\CLSID\{filter}\Pins\{pin name}    Direction (REG_DWORD: 0 input, 1 output),
//                                          IsRendered, AllowedZero, AllowedMany (REG_DWORD 0/1),
//                                          ConnectsToFilter (REG_SZ, a GUID), ConnectsToPin (REG_SZ)
//   HKCR\CLSID\{filter}\Pins\{pin}\Types\{major}\{subtype}    one empty key per media type
//   HKCR\FilterInstance\{instance}         default: the instance name; Filter (REG_SZ, the filter's GUID)
//
// HKCR\CLSID\{filter} is shared with the COM class registration (its
// InprocServer32 subkey): unregistering a filter removes its list entry, its
// Merit value and its Pins subtree, and leaves the rest of the class key. A
// filter listed without a Merit value counts as MERIT_NORMAL.
#pragma once

#include <platform/dshow.h>
#include <string>
#include <vector>

namespace platform::dshow {

// The conditions of EnumMatchingFilters. A GUID_NULL type, asked or
// registered, matches any type.
struct FilterQuery {
    DWORD minMerit = 0;  // merit at least this
    bool input = false;  // an input pin that accepts inMajor/inSub ...
    bool render = false; // ... and is rendered (a condition on its own as well)
    GUID inMajor = GUID_NULL, inSub = GUID_NULL;
    bool output = false; // an output pin that gives outMajor/outSub
    GUID outMajor = GUID_NULL, outSub = GUID_NULL;
};

struct RegisteredFilter {
    CLSID clsid;
    std::u16string name;
    DWORD merit;
};

// The registered filters that meet query: highest merit first, filters of
// equal merit in the order the registry lists their keys (class identifier
// text without regard to case). Fails only when the list cannot be read.
[[nodiscard]] HRESULT FindMatchingFilters(const FilterQuery& query, std::vector<RegisteredFilter>& found);

// Paths of the layout.
std::u16string FilterListPath(REFCLSID filter);                   // Filter\{filter}
std::u16string FilterClassPath(REFCLSID filter);                  // CLSID\{filter}
std::u16string PinPath(REFCLSID filter, std::u16string_view pin); // CLSID\{filter}\Pins\{pin}
std::u16string FilterInstancePath(REFCLSID instance);             // FilterInstance\{instance}

} // namespace platform::dshow
