// Fonts of the painter: DejaVu Sans (regular and bold) rendered by FreeType
// into anti-aliased coverage masks, with metrics in whole pixels.
//
// A FontFace is one weight at one character (em) height; CreateFontIndirectW
// maps a LOGFONTW onto a shared face from a small cache, and each face caches
// the glyphs it has rendered. A letter DejaVu lacks comes, per character, from
// the font fontconfig names for it (Noto CJK for Chinese and Japanese, say),
// at the same em: its glyph and advance are that font's, so measuring and
// drawing agree. With no installed font for it, the letter is DejaVu's box.
// Everything here is called with the painter lock held (FreeType objects are
// not thread-safe).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <platform/gdi.h>
#include <unordered_map>
#include <vector>

namespace platform::gdi {

struct Glyph {
    int left = 0; // from the pen position to the mask's first column
    int top = 0;  // from the baseline up to the mask's first row
    int width = 0;
    int rows = 0;
    int advance = 0;               // whole pixels
    std::vector<uint8_t> coverage; // width * rows, 0 (none) to 255 (full)
};

struct FontMetrics {
    int em = 0; // the character height
    int ascent = 0;
    int descent = 0;
    int height = 0; // ascent + descent: the cell height
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int weight = FW_NORMAL;
};

struct FontFile;

class FontFace {
public:
    FontFace(FontFile& file, int em, int weight);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    bool ok() const { return face_ != nullptr; }
    const FontMetrics& metrics() const { return metrics_; }
    const Glyph& GlyphFor(char32_t code);
    int Advance(char32_t code) { return GlyphFor(code).advance; }

private:
    Glyph Render(char32_t code);
    void* FallbackFace(char32_t code); // FT_Face, or null

    void* face_ = nullptr; // FT_Face
    FontMetrics metrics_;
    std::array<std::unique_ptr<Glyph>, 256> latin_;
    std::unordered_map<char32_t, Glyph> others_;
    // Fallback fonts at this em, by their file (see gdi_font.cpp); a null
    // face is a file that would not open, not asked again.
    std::unordered_map<const void*, void*> fallbacks_;
};

// The face for a logical font; null when the font files cannot be read.
std::shared_ptr<FontFace> FaceFor(const LOGFONTW& font);

// The em height a LOGFONTW asks for: -lfHeight when negative, the em whose
// cell is lfHeight when positive, the system font's when 0.
int EmHeightFor(const LOGFONTW& font);
inline constexpr int kSystemFontEm = 12;

// Advances of each UTF-16 code unit of text: a surrogate pair's advance sits
// on its first unit, its second unit advances 0.
void TextAdvances(FontFace& face, const WCHAR* text, int count, int* advances);
// The code point that starts at text[i], and how many units it takes.
char32_t CodePointAt(const WCHAR* text, int count, int i, int* units);

} // namespace platform::gdi
