// The published buffer protocols of the registry calls, in one place.
//
// A value goes to (type, data, size) pointers as RegQueryValueExW and
// RegEnumValueW hand it out: no data pointer asks for the size only; a short
// buffer gives ERROR_MORE_DATA with the size needed and leaves the buffer
// alone. A name goes to (buffer, count) as RegEnumKeyExW and RegEnumValueW hand
// it out: the count is in characters, in with room for the terminator, out
// without it.
#pragma once

#include "platform/types.h"

#include <string_view>

namespace platform::registry {

struct ValueOut {
    LPDWORD type = nullptr;
    LPBYTE data = nullptr;
    LPDWORD size = nullptr;
};

struct NameOut {
    LPWSTR buffer = nullptr;
    LPDWORD count = nullptr;
};

// Checked by the callers before they touch the hive.
[[nodiscard]] bool IsValid(const ValueOut& out);

[[nodiscard]] LONG Deliver(const ValueOut& out, DWORD type, const void* data, size_t size);
[[nodiscard]] LONG Deliver(const NameOut& out, std::u16string_view name);

} // namespace platform::registry
