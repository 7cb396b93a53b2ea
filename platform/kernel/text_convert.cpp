/*
 * Converts text between UTF-8 and UTF-16, either into a string that grows or into a caller's
 * buffer of fixed size. Two loops, DecodeUtf8 and EncodeUtf8, hold the encoding rules and pass
 * each output unit to a callback. The string functions append that unit; the buffer functions
 * store it while there is room and count it in any case. Malformed input does not stop a
 * conversion: it is replaced, and the loop's return value reports it, which only the buffer
 * functions pass on.
 */
#include "kernel/text_convert.h"

namespace platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The range the second byte of a sequence may take, by lead byte, and the
// sequence's length; length 0 marks a byte that cannot lead.
struct Lead {
    int length;
    unsigned char low, high;
};

Lead LeadOf(unsigned char b)
{
    // 0xC0 and 0xC1 are left out because they could only encode values below 0x80. The raised
    // lower bounds after 0xE0 and 0xF0 likewise refuse forms longer than needed.
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F}; // no encoded surrogates
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F}; // nothing above U+10FFFF
    return {0, 0, 0};
}

// Decodes UTF-8, calling emit(char16_t) per unit; returns whether anything
// was replaced.
template <class Emit> bool DecodeUtf8(std::string_view in, Emit&& emit)
{
    bool replaced = false;
    size_t i = 0, n = in.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            emit(char16_t(b));
            ++i;
            continue;
        }
        Lead lead = LeadOf(b);
        char32_t code = lead.length == 2 ? (b & 0x1F) : lead.length == 3 ? (b & 0x0F) : (b & 0x07);
        int taken = 1;
        while (lead.length && taken < lead.length && i + taken < n) {
            auto c = static_cast<unsigned char>(in[i + taken]);
            // Only the second byte has a range that depends on the lead; later ones may be
            // anything from 0x80 to 0xBF.
            unsigned char low = taken == 1 ? lead.low : 0x80, high = taken == 1 ? lead.high : 0xBF;
            if (c < low || c > high) break;
            code = (code << 6) | (c & 0x3F);
            ++taken;
        }
        // Skips only the bytes that were accepted, so the byte that broke a sequence is decoded
        // afresh: E2 82 41 gives one replacement and then 'A'.
        i += taken;
        if (!lead.length || taken < lead.length) {
            emit(kReplacement);
            replaced = true;
        } else if (code >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
            code -= 0x10000;
            emit(char16_t(0xD800 + (code >> 10)));
            emit(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            emit(char16_t(code));
        }
    }
    return replaced;
}

// Encodes UTF-16, calling emit(char) per byte; returns whether a lone
// surrogate was replaced.
template <class Emit> bool EncodeUtf8(std::u16string_view in, std::string_view replacement, Emit&& emit)
{
    bool replaced = false;
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t code = in[i];
        if (code >= 0xD800 && code <= 0xDFFF) {
            bool paired = code <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF;
            if (!paired) {
                // Copied as it stands; an empty replacement drops the surrogate, but it is still
                // reported.
                for (char c : replacement)
                    emit(c);
                replaced = true;
                continue;
            }
            // Takes the second half of the pair as well, so the loop does not meet it again as a
            // lone surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (in[++i] - 0xDC00);
        }
        if (code < 0x80) {
            emit(char(code));
        } else if (code < 0x800) {
            emit(char(0xC0 | (code >> 6)));
            emit(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            // U+20AC becomes E2 82 AC: 4 bits, then 6, then 6.
            emit(char(0xE0 | (code >> 12)));
            emit(char(0x80 | ((code >> 6) & 0x3F)));
            emit(char(0x80 | (code & 0x3F)));
        } else {
            emit(char(0xF0 | (code >> 18)));
            emit(char(0x80 | ((code >> 12) & 0x3F)));
            emit(char(0x80 | ((code >> 6) & 0x3F)));
            emit(char(0x80 | (code & 0x3F)));
        }
    }
    return replaced;
}

} // namespace

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    // Enough for ASCII; other text makes the string grow.
    out.reserve(text.size());
    EncodeUtf8(text, "\xEF\xBF\xBD", [&](char c) { out.push_back(c); });
    return out;
}

std::string ToUtf8(const WCHAR* text)
{
    return text ? ToUtf8(std::u16string_view(text)) : std::string();
}

std::u16string ToUtf16(std::string_view text)
{
    std::u16string out;
    // Always enough, since no byte of UTF-8 yields more than one unit.
    out.reserve(text.size());
    DecodeUtf8(text, [&](char16_t c) { out.push_back(c); });
    return out;
}

std::u16string ToUtf16(const char* text)
{
    return text ? ToUtf16(std::string_view(text)) : std::u16string();
}

Conversion Utf8ToUtf16(std::string_view in, WCHAR* out, size_t capacity)
{
    Conversion result;
    result.replaced = DecodeUtf8(in, [&](char16_t c) {
        // The length keeps counting past the capacity, so a length above it tells the caller that
        // the output was cut and how much room it needs. No terminator is added.
        if (result.length < capacity) out[result.length] = c;
        ++result.length;
    });
    return result;
}

Conversion Utf16ToUtf8(std::u16string_view in, char* out, size_t capacity, std::string_view replacement)
{
    Conversion result;
    result.replaced = EncodeUtf8(in, replacement, [&](char c) {
        if (result.length < capacity) out[result.length] = c;
        ++result.length;
    });
    return result;
}

} // namespace platform
