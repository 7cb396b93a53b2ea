// Wide-string helpers and the code page conversions.
//
// The host's narrow code page is UTF-8: CP_ACP (and CP_OEMCP, CP_THREAD_ACP)
// convert like CP_UTF8. Conversions take -1 as the length of a terminated
// string (the terminator is then converted and counted) and answer the size
// they need when the output size is 0. Ill-formed input becomes U+FFFD, or
// fails with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS /
// WC_ERR_INVALID_CHARS. A null string is read as an empty one.
#pragma once

#include "platform/handles.h"

#include <cstdarg>

// Length in code units, without the terminator.
PLATFORM_API int lstrlenW(LPCWSTR lpString);
// Word order: letters compare without case first (a < B < c); when two strings
// differ only in case, lower case comes first. Results are -1, 0 or 1.
PLATFORM_API int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
// Without case (ASCII and Latin-1 letters fold to lower case).
PLATFORM_API int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
PLATFORM_API LPWSTR lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
// Copies at most iMaxLength - 1 units and always terminates (iMaxLength > 0).
PLATFORM_API LPWSTR lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
PLATFORM_API LPWSTR lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);

// Formats at most 1023 characters and a terminator into lpOut and returns the
// number of characters stored. Conversions: %d %i %u %x %X %c %s %p %%, with
// the flags '-', '0' and '#', a width and a precision; the size prefixes h
// (16 bits; %hs and %hc are narrow), l (32 bits, as LONG and DWORD; %ls and
// %lc are wide) and I64 (64 bits). %s and %c take WCHARs, %S and %C narrow
// chars (UTF-8). A null string prints "(null)".
PLATFORM_API int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
PLATFORM_API int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_COMPOSITECHECK 0x00000200u
#define WC_DEFAULTCHAR 0x00000040u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define WC_ERR_INVALID_CHARS 0x00000080u

using LPBOOL = BOOL*;

PLATFORM_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                     LPWSTR lpWideCharStr, int cchWideChar);
// For CP_UTF8, lpDefaultChar and lpUsedDefaultChar must be null, as published;
// for CP_ACP they apply to unpaired surrogates, the only units UTF-8 cannot
// carry.
PLATFORM_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                     LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                     LPBOOL lpUsedDefaultChar);
