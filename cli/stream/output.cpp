// Output: the buffer and its formatters.
#include "output.h"

#include <mediatype/media_type_text.h>

namespace cli::stream {

// Afterwards the whole of kRoom is free, which Spill and the inline operators count on. The C
// stream is flushed too, even when the buffer was empty.
void Output::Flush()
{
    if (used_) std::fwrite(text_, 1, used_, file_);
    used_ = 0;
    std::fflush(file_);
}

// Flushing first keeps the text in order: what was buffered goes out before s, whether s then
// starts the emptied buffer or, being longer than kRoom, is written straight to the file.
void Output::Spill(std::string_view s)
{
    Flush();
    if (s.size() <= kRoom) {
        std::memcpy(text_, s.data(), s.size());
        used_ = s.size();
    } else {
        std::fwrite(s.data(), 1, s.size(), file_);
    }
}

Output& Output::Hex(uint64_t n)
{
    char digits[24];
    // to_chars writes no terminator, so the length comes from done.ptr; 64 bits need at most 16
    // digits.
    const auto done = std::to_chars(digits, digits + sizeof digits, n, 16);
    return *this << "0x" << std::string_view(digits, static_cast<size_t>(done.ptr - digits));
}

std::string GuidText(const GUID& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

Output& Output::Guid(const GUID& g) { return *this << std::string_view(GuidText(g)); }

Output& Output::JsonString(std::string_view s)
{
    *this << '"';
    for (const char c : s) {
        // Where char is signed, a UTF-8 byte of 0x80 or more would be negative and pass for a
        // control character; as unsigned it is copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            *this << '\\' << c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            *this << std::string_view(esc);
        } else {
            *this << c;
        }
    }
    return *this << '"';
}

Output& Output::JsonNames(std::string_view names)
{
    *this << '[';
    if (names != "-") {
        size_t begin = 0;
        for (;;) {
            const size_t bar = names.find('|', begin);
            // For "a|bc", bar is 1 and gives "a"; begin becomes 2, and npos then takes the rest,
            // "bc".
            JsonString(names.substr(begin, bar == std::string_view::npos ? bar : bar - begin));
            if (bar == std::string_view::npos) break;
            *this << ',';
            begin = bar + 1;
        }
    }
    return *this << ']';
}

std::string MediaTypeText(const AM_MEDIA_TYPE& mt)
{
    const std::u16string wide = mediatype::DescribeMediaType(mt);
    std::string text;
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        // A valid surrogate pair becomes one code point and ++i skips its second half: D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            // A surrogate without its partner has no UTF-8 form, so the replacement character
            // stands in.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | c >> 18);
            text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

} // namespace cli::stream
