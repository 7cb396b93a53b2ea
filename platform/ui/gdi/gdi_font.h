// Fonts of the painter: DejaVu Sans (regular and bold) rendered by FreeType
// into anti-aliased coverage masks, with metrics in whole pixels.
//
// A FontFace is one weight at one character (em) height; CreateFontIndirectW
// maps a LOGFONTW onto a shared face from a small cache, and each face caches
// the glyphs it has rendered. Everything here is called with the painter lock
// held (FreeType objects are not thread-safe).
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

    void* face_ = nullptr; // FT_Face
    FontMetrics metrics_;
    std::array<std::unique_ptr<Glyph>, 256> latin_;
    std::unordered_map<char32_t, Glyph> others_;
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
