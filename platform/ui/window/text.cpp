// UTF-16 helpers: copying, case-free comparison and copying into caller buffers.
#include "ui/window/text.h"

#include <algorithm>

namespace platform::ui {

// Converts window text between caller pointers, UTF-16 strings and UTF-8, compares it without case
// and copies it out. Both comparisons pass each unit through the same Fold, so they agree on which
// letters count as equal. Nothing here keeps state or takes a lock, so the helpers can be called
// with or without the window lock held.
std::u16string ToText(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

std::u16string ToText(LPCWSTR text, size_t maxLength)
{
    if (!text) return {};
    size_t n = 0;
    while (n < maxLength && text[n]) ++n;
    return std::u16string(text, n);
}

namespace {

char16_t Fold(char16_t c)
{
    // Each range maps one unit to one unit, so folding keeps a text's length. 0xD7, the
    // multiplication sign, sits among the Latin-1 capitals but is no letter.
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);  // Latin-1 capitals
    if (c >= 0x391 && c <= 0x3A9) return char16_t(c + 32);              // Greek capitals
    if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);              // Cyrillic capitals
    // These capitals lie 80 below their small letters, not 32: 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
    return c;
}

}  // namespace

bool EqualNoCase(const std::u16string& a, LPCWSTR b)
{
    if (!b) return a.empty();
    size_t i = 0;
    // The !b[i] test stops at b's terminator, so a shorter b is not read past its end. The check
    // after the loop rejects a longer b, such as "abc" against "ab".
    for (; i < a.size(); ++i)
        if (!b[i] || Fold(a[i]) != Fold(b[i])) return false;
    return b[i] == 0;
}

int CompareNoCase(const std::u16string& a, const std::u16string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

int CopyOut(const std::u16string& text, LPWSTR buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    // One unit is kept for the terminator: "hello" with a size of 4 copies "hel" and returns 3.
    int n = int(std::min<size_t>(text.size(), size_t(size - 1)));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

std::u16string FromUtf8(const std::string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        char32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; extra = 1; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; extra = 2; }
        else if ((c >> 3) == 30) { cp = c & 0x07; extra = 3; }
        else { cp = 0xFFFD; extra = 0; }
        ++i;
        for (int k = 0; k < extra; ++k, ++i) {
            // The offending byte is not consumed, so the outer loop decodes it afresh: E2 41 gives
            // U+FFFD and then "A".
            if (i >= s.size() || (s[i] & 0xC0) != 0x80) { cp = 0xFFFD; break; }
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        if (cp >= 0x10000) {
            // For example, U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

std::string ToUtf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high half is joined only with a low half right behind it; the extra step of i keeps
        // that low half from being encoded again.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) out.push_back(char(cp));
        else if (cp < 0x800) { out.push_back(char(0xC0 | (cp >> 6))); out.push_back(char(0x80 | (cp & 0x3F))); }
        else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace platform::ui
