// The wide-string helpers: lengths, comparisons, copies.
#include "platform/text.h"

#include "kernel/text_match.h"

namespace {

using platform::FoldCase;

// Reduces a difference to exactly -1, 0 or 1.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

const WCHAR* OrEmpty(LPCWSTR s)
{
    return s ? s : u"";
}

int CompareFolded(const WCHAR* a, const WCHAR* b)
{
    for (;; ++a, ++b) {
        WCHAR x = FoldCase(*a), y = FoldCase(*b);
        // Ends at the first difference or when both strings end together. A string that ends early
        // supplies 0, which sorts before any character: "ab" against "abc" compares 0 with 'c' and
        // gives -1.
        if (x != y || !x) return Sign(int(x) - int(y));
    }
}

} // namespace

PLATFORM_API int lstrlenW(LPCWSTR lpString)
{
    if (!lpString) return 0;
    const WCHAR* end = lpString;
    while (*end)
        ++end;
    return int(end - lpString);
}

PLATFORM_API int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2)
{
    return CompareFolded(OrEmpty(lpString1), OrEmpty(lpString2));
}

PLATFORM_API int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2)
{
    const WCHAR* a = OrEmpty(lpString1);
    const WCHAR* b = OrEmpty(lpString2);
    // Past this line both strings have the same length, so the loop below needs to test only a for
    // the end.
    if (int order = CompareFolded(a, b)) return order;
    // Equal but for case: the first difference decides, lower case first.
    for (; *a; ++a, ++b)
        if (*a != *b) return *a == FoldCase(*a) ? -1 : 1;
    return 0;
}

PLATFORM_API LPWSTR lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2)
{
    if (!lpString1) return nullptr;
    const WCHAR* from = OrEmpty(lpString2);
    WCHAR* to = lpString1;
    // The assignment is also the test, so the terminator is copied before the loop stops.
    while ((*to++ = *from++)) {
    }
    return lpString1;
}

PLATFORM_API LPWSTR lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength)
{
    if (!lpString1) return nullptr;
    // No room even for a terminator, so the destination is left as it is.
    if (iMaxLength <= 0) return lpString1;
    const WCHAR* from = OrEmpty(lpString2);
    int i = 0;
    // One place is kept for the terminator: a limit of 4 copies at most three characters.
    for (; i < iMaxLength - 1 && from[i]; ++i)
        lpString1[i] = from[i];
    lpString1[i] = 0;
    return lpString1;
}

PLATFORM_API LPWSTR lstrcatW(LPWSTR lpString1, LPCWSTR lpString2)
{
    if (!lpString1) return nullptr;
    // The copy starts on the old terminator. The caller must provide room for both texts; a null
    // second string appends nothing.
    lstrcpyW(lpString1 + lstrlenW(lpString1), lpString2);
    return lpString1;
}
