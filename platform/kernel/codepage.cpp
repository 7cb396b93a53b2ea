// MultiByteToWideChar and WideCharToMultiByte over the UTF-8 converters: the
// host's narrow code page is UTF-8.
#include "kernel/text_convert.h"
#include "platform/text.h"

#include <cstring>

namespace {

// Converts between narrow text and UTF-16 for the page numbers accepted here, which share the same
// UTF-8 path. Both exported calls check the page, then the flags, then the pointers and lengths,
// run the converter, and hand its result to Finish, which chooses between an error and the length.
// Since 0 is the failure result, each rejection goes through Fail, which also sets the last error.
bool IsNarrowCodePage(UINT page)
{
    return page == CP_ACP || page == CP_OEMCP || page == CP_THREAD_ACP || page == CP_UTF8;
}

// Flags each code page accepts, as published: UTF-8 takes only the
// invalid-characters flag; the ANSI pages take their usual ones.
bool MultiByteFlagsValid(UINT page, DWORD flags)
{
    DWORD allowed = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : MB_ERR_INVALID_CHARS | MB_PRECOMPOSED;
    return (flags & ~allowed) == 0;
}

bool WideFlagsValid(UINT page, DWORD flags)
{
    DWORD allowed = page == CP_UTF8
                        ? WC_ERR_INVALID_CHARS
                        : WC_ERR_INVALID_CHARS | WC_COMPOSITECHECK | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
    return (flags & ~allowed) == 0;
}

int Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

// The final result of a conversion into a buffer of `capacity` units (0: a
// size query).
int Finish(platform::Conversion conversion, bool strict, int capacity)
{
    // The order decides which error wins: a replaced character in strict mode is reported even
    // when the buffer is too small as well.
    if (conversion.replaced && strict) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (conversion.length > size_t(INT32_MAX)) return Fail(ERROR_INVALID_PARAMETER);
    // A length of 10 fails against a capacity of 8, but with capacity 0 it is returned as the size
    // the caller needs.
    if (capacity != 0 && conversion.length > size_t(capacity)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return int(conversion.length);
}

} // namespace

PLATFORM_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                     LPWSTR lpWideCharStr, int cchWideChar)
{
    if (!IsNarrowCodePage(CodePage)) return Fail(ERROR_INVALID_PARAMETER);
    if (!MultiByteFlagsValid(CodePage, dwFlags)) return Fail(ERROR_INVALID_FLAGS);
    // An empty input is an error here, not a conversion of length 0, and -1 is the only negative
    // length let through. A null output pointer is accepted only for a size query.
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr) ||
        (cchWideChar > 0 && static_cast<const void*>(lpMultiByteStr) == static_cast<void*>(lpWideCharStr)))
        return Fail(ERROR_INVALID_PARAMETER);
    // With -1 the terminating null is counted and converted too, so "abc" has length 4. With an
    // explicit length the terminator takes part only if the count covers it.
    size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
    auto conversion = platform::Utf8ToUtf16({lpMultiByteStr, length}, lpWideCharStr, size_t(cchWideChar));
    return Finish(conversion, dwFlags & MB_ERR_INVALID_CHARS, cchWideChar);
}

PLATFORM_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                     LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                     LPBOOL lpUsedDefaultChar)
{
    if (!IsNarrowCodePage(CodePage)) return Fail(ERROR_INVALID_PARAMETER);
    if (!WideFlagsValid(CodePage, dwFlags)) return Fail(ERROR_INVALID_FLAGS);
    if (CodePage == CP_UTF8 && (lpDefaultChar || lpUsedDefaultChar)) return Fail(ERROR_INVALID_PARAMETER);
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        (cbMultiByte > 0 && static_cast<const void*>(lpWideCharStr) == static_cast<void*>(lpMultiByteStr)))
        return Fail(ERROR_INVALID_PARAMETER);
    size_t length = cchWideChar == -1 ? std::u16string_view(lpWideCharStr).size() + 1 : size_t(cchWideChar);
    // Only the first byte of lpDefaultChar is used; without one, a fixed three-byte sequence takes
    // its place.
    std::string_view replacement = lpDefaultChar ? std::string_view(lpDefaultChar, 1) : "\xEF\xBF\xBD";
    auto conversion =
        platform::Utf16ToUtf8({lpWideCharStr, length}, lpMultiByteStr, size_t(cbMultiByte), replacement);
    // Stored before Finish runs, so the caller learns of a replacement even when the call then
    // fails.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = conversion.replaced ? TRUE : FALSE;
    return Finish(conversion, dwFlags & WC_ERR_INVALID_CHARS, cbMultiByte);
}
