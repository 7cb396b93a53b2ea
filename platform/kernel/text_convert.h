// UTF-8 <-> UTF-16 conversion for every area of the platform.
//
// The device's text is UTF-16 (WCHAR); the host's is UTF-8. ToUtf8 and
// ToUtf16 convert whole strings; ill-formed input (a lone surrogate, a bad or
// overlong UTF-8 sequence) becomes U+FFFD, one for each maximal ill-formed
// part, so a conversion never fails and never drops the rest of the text.
// The buffer forms write at most `capacity` units and return the full length
// the output needs, for the published conversion calls. All are pure
// functions, safe from any thread.
#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>

namespace platform {

std::string ToUtf8(std::u16string_view text);
std::string ToUtf8(const WCHAR* text); // null gives ""
std::u16string ToUtf16(std::string_view text);
std::u16string ToUtf16(const char* text); // null gives ""

struct Conversion {
    size_t length = 0;     // units the whole output needs
    bool replaced = false; // ill-formed input was replaced
};

// `out` may be null when capacity is 0 (a size query).
Conversion Utf8ToUtf16(std::string_view in, WCHAR* out, size_t capacity);
// A lone surrogate becomes `replacement` (UTF-8 of U+FFFD unless given).
Conversion Utf16ToUtf8(std::u16string_view in, char* out, size_t capacity,
                       std::string_view replacement = "\xEF\xBF\xBD");

} // namespace platform
