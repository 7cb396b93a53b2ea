// Key and value names: length limits, the folded form used for comparisons and
// the walk over the components of a key path ("CLSID\{...}\InprocServer32").
//
// Names are compared without regard to ASCII case only: 'A'-'Z' fold to
// 'a'-'z' and every other code unit compares as it is. The hive stores the
// folded form beside the name as given, so lookups are exact index matches.
#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>

namespace platform::registry {

inline constexpr size_t kMaxKeyNameLength = 255;     // characters, one component
inline constexpr size_t kMaxValueNameLength = 16383; // characters

std::u16string FoldName(std::u16string_view name);

// The string up to its terminator; a null pointer is the empty name.
std::u16string_view NameOf(LPCWSTR name);

// A key path walked one component at a time. A null or empty path has no
// components. A trailing backslash is allowed; an empty component elsewhere,
// or one longer than kMaxKeyNameLength, makes the path invalid.
class KeyPath {
public:
    explicit KeyPath(LPCWSTR path);
    bool Valid() const { return valid_; }
    bool Empty() const { return rest_.empty(); }
    // The next component, false past the last one.
    bool Next(std::u16string_view& component);
    bool AtEnd() const { return rest_.empty(); }

private:
    std::u16string_view rest_;
    bool valid_ = true;
};

} // namespace platform::registry
