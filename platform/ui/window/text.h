// Small UTF-16 text helpers of the window system: case-free comparison as the
// device's list boxes and window look-ups use it, and copying into callers'
// buffers with the published truncation rule.
#pragma once

#include <platform/types.h>

#include <string>

namespace platform::ui {

// Null-safe: a null text is the empty text.
std::u16string ToText(LPCWSTR text);
std::u16string ToText(LPCWSTR text, size_t maxLength);
bool EqualNoCase(const std::u16string& a, LPCWSTR b);
// Compares without regard to case (simple case folding of Latin, Greek and
// Cyrillic letters), then by code unit: <0, 0, >0.
int CompareNoCase(const std::u16string& a, const std::u16string& b);
// Copies at most size - 1 units and a terminator; returns the units copied
// (0 and nothing written when size <= 0 or buffer is null).
int CopyOut(const std::u16string& text, LPWSTR buffer, int size);
std::u16string FromUtf8(const std::string& text);
std::string ToUtf8(const std::u16string& text);

}  // namespace platform::ui
