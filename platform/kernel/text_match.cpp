/*
 * Compares names and matches wildcard patterns over folded units, in place and without allocating.
 */
#include "kernel/text_match.h"

namespace platform {

int CompareNoCase(std::u16string_view a, std::u16string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        WCHAR x = FoldCase(a[i]), y = FoldCase(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // Equal up to the shorter length, so the shorter text sorts first.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool MatchWildcard(std::u16string_view pattern, std::u16string_view name)
{
    size_t p = 0, n = 0;
    // Only the last star needs remembering. With a*bc against abbc, the first b matches, c fails
    // on the second b, and matching restarts after the star with resume moved from 1 to 2.
    size_t star = std::u16string_view::npos, resume = 0; // the last '*' and where its run ends
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::u16string_view::npos) {
            p = star + 1; // let the last '*' take one more unit
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace platform
