/*
 * Checks a whole key path once, in the constructor, then hands out its components from a shrinking
 * view, so Next needs no length checks of its own; the view is not a copy, and the caller's string
 * must outlive the KeyPath.
 */
#include "registry/key_name.h"

#include <algorithm>

namespace platform::registry {

std::u16string FoldName(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t& c : folded)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + (u'a' - u'A'));
    return folded;
}

std::u16string_view NameOf(LPCWSTR name)
{
    return name ? std::u16string_view(name) : std::u16string_view();
}

KeyPath::KeyPath(LPCWSTR path) : rest_(NameOf(path))
{
    if (!rest_.empty() && rest_.back() == u'\\') rest_.remove_suffix(1);
    // Every component between backslashes must have 1 to kMaxKeyNameLength characters.
    for (size_t start = 0; valid_ && !rest_.empty() && start <= rest_.size();) {
        size_t cut = std::min(rest_.find(u'\\', start), rest_.size());
        size_t length = cut - start;
        valid_ = length > 0 && length <= kMaxKeyNameLength;
        start = cut + 1;
    }
}

bool KeyPath::Next(std::u16string_view& component)
{
    if (!valid_ || rest_.empty()) return false;
    size_t cut = rest_.find(u'\\');
    component = rest_.substr(0, cut);
    rest_.remove_prefix(cut == std::u16string_view::npos ? rest_.size() : cut + 1);
    return true;
}

} // namespace platform::registry
