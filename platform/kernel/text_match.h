// Case folding and wildcard matching of wide text, as the device's names
// compare: ASCII and Latin-1 letters without case, everything else by code
// unit. Used by the string calls, the folder search and the device search.
#pragma once

#include "platform/types.h"

#include <string_view>

namespace platform {

// The lower-case form of an ASCII or Latin-1 capital; any other unit as is.
constexpr WCHAR FoldCase(WCHAR c)
{
    if (c >= u'A' && c <= u'Z') return WCHAR(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return WCHAR(c + 32);
    return c;
}

// -1, 0 or 1, comparing folded units.
int CompareNoCase(std::u16string_view a, std::u16string_view b);

// '*' matches any run of units, '?' any one unit; letters without case.
bool MatchWildcard(std::u16string_view pattern, std::u16string_view name);

} // namespace platform
