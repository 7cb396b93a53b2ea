// The painter's fonts: DejaVu through FreeType, per-letter fallbacks found by fontconfig, glyphs and metrics.
#include "ui/gdi/gdi_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace platform::gdi {

namespace {

// Turns a LOGFONTW into a cached, sized FreeType face, and code points into grey coverage glyphs.
// FaceFor picks the regular or bold file, works out the em and shares one FontFace per weight and
// em; that face renders a glyph on first request and keeps it. When the main file lacks a letter,
// Render goes through FallbackFace to FallbackFor, which searches the fonts already open before it
// asks fontconfig. The font files, fallback answers and face cache are function statics with no
// lock of their own.
constexpr const char* kRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// A face is built for any em a caller asks for; past this many, faces that no
// HFONT holds any more are dropped.
constexpr size_t kFaceCacheSize = 48;
constexpr int kMaxEm = 1024;

FT_Library Library()
{
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        return FT_Init_FreeType(&lib) == 0 ? lib : nullptr;
    }();
    return library;
}

} // namespace

// The bytes of one font file, read once and kept for the life of the process
// (FreeType reads memory faces in place), with its design metrics.
struct FontFile {
    std::vector<FT_Byte> bytes;
    int unitsPerEm = 2048;
    int winAscent = 0;
    int winDescent = 0;
    int avgCharWidth = 0;
    bool ok = false;

    explicit FontFile(const char* path)
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        FT_Face face = nullptr;
        if (bytes.empty() || !Library()) return;
        if (FT_New_Memory_Face(Library(), bytes.data(), FT_Long(bytes.size()), 0, &face) != 0) return;
        unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // Without usable OS/2 values the face's ascender and descender serve; FreeType gives the
        // descender as negative below the baseline, so its sign is turned. avgCharWidth then stays
        // 0, which the FontFace constructor raises to 1.
        if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            winAscent = os2->usWinAscent;
            winDescent = os2->usWinDescent;
            avgCharWidth = os2->xAvgCharWidth;
        } else {
            winAscent = face->ascender;
            winDescent = -face->descender;
        }
        FT_Done_Face(face);
        ok = true;
    }
};

namespace {

// Weights from FW_SEMIBOLD up get the bold file, unless it failed to load. The regular file is
// returned even when it failed too, so ok must be checked before a face is opened on it.
FontFile& FileFor(int weight)
{
    static FontFile regular(kRegularPath);
    static FontFile bold(kBoldPath);
    return weight >= FW_SEMIBOLD && bold.ok ? bold : regular;
}

// Design units to pixels, rounded to nearest for units of 0 or more: 1901 units at em 12 with 2048
// units per em give (22812 + 1024) / 2048 = 11.
int Scale(int units, int em, int unitsPerEm)
{
    return (units * em + unitsPerEm / 2) / unitsPerEm;
}

} // namespace

// A font file that fontconfig named for a letter the primary font lacks. It
// stays open at no size for the process, so that later letters are first
// looked for in the fonts already found before fontconfig is asked again.
struct FallbackFile {
    std::string path;
    int index = 0;
    bool bold = false;
    FT_Face probe = nullptr;
};

namespace {

// The installed font fontconfig picks for code among the sans-serif fonts at
// this weight, if it really has the letter: (file, face index).
bool AskFontconfig(char32_t code, bool bold, std::string* path, int* index)
{
    static FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return false;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, FcChar32(code));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    bool found = false;
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    // FcFontMatch returns the closest font even when that font lacks the letter, so its charset is
    // checked. The file name belongs to match and must be copied before match is destroyed.
    if (match && FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, code) &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        *path = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
        found = true;
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcCharSetDestroy(wanted);
    return found;
}

// The fallback font for a letter, or null when no installed font has it.
// Every answer is kept: a letter costs fontconfig one look-up per weight.
const FallbackFile* FallbackFor(char32_t code, bool bold)
{
    // Held through unique_ptr so that a FallbackFile keeps its address when the vector grows:
    // answers and the fallbacks_ map of a FontFace store plain pointers to these entries.
    static std::vector<std::unique_ptr<FallbackFile>> files;
    static std::map<std::pair<char32_t, bool>, const FallbackFile*> answers;
    auto key = std::make_pair(code, bold);
    if (auto it = answers.find(key); it != answers.end()) return it->second;
    const FallbackFile* answer = nullptr;
    for (const auto& file : files)
        if (file->bold == bold && FT_Get_Char_Index(file->probe, code) != 0) answer = file.get();
    std::string path;
    int index = 0;
    if (!answer && AskFontconfig(code, bold, &path, &index)) {
        // fontconfig may name a file that is already open, for instance for the other weight; that
        // entry is then reused.
        for (const auto& file : files)
            if (file->path == path && file->index == index) answer = file.get();
        FT_Face probe = nullptr;
        if (!answer && Library() && FT_New_Face(Library(), path.c_str(), index, &probe) == 0) {
            files.push_back(std::make_unique<FallbackFile>(FallbackFile{path, index, bold, probe}));
            answer = files.back().get();
        }
    }
    answers.emplace(key, answer);
    return answer;
}

} // namespace

FontFace::FontFace(FontFile& file, int em, int weight)
{
    FT_Face face = nullptr;
    if (!file.ok ||
        FT_New_Memory_Face(Library(), file.bytes.data(), FT_Long(file.bytes.size()), 0, &face) != 0)
        return;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(em)) != 0) {
        FT_Done_Face(face);
        return;
    }
    face_ = face;
    metrics_.em = em;
    metrics_.weight = weight;
    metrics_.ascent = Scale(file.winAscent, em, file.unitsPerEm);
    metrics_.descent = Scale(file.winDescent, em, file.unitsPerEm);
    // The cell always holds the character height, whatever the rounding did.
    if (metrics_.ascent + metrics_.descent < em) metrics_.ascent = em - metrics_.descent;
    metrics_.height = metrics_.ascent + metrics_.descent;
    metrics_.aveCharWidth = std::max(1, Scale(file.avgCharWidth, em, file.unitsPerEm));
    // The scaled width is in 26.6 fixed point, 64 to the pixel, and adding 63 rounds it up: 641
    // becomes 704 >> 6 = 11 pixels.
    metrics_.maxCharWidth = int((FT_MulFix(face->max_advance_width, face->size->metrics.x_scale) + 63) >> 6);
}

FontFace::~FontFace()
{
    for (auto& [file, face] : fallbacks_)
        if (face) FT_Done_Face(static_cast<FT_Face>(face));
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

// Finds the process-wide FallbackFile, then opens a separate face on it at this em, since the
// shared probe stays unsized. The result belongs to fallbacks_ and is closed by the destructor, so
// callers must not free it.
void* FontFace::FallbackFace(char32_t code)
{
    const FallbackFile* file = FallbackFor(code, metrics_.weight >= FW_SEMIBOLD);
    if (!file) return nullptr;
    auto it = fallbacks_.find(file);
    if (it != fallbacks_.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(Library(), file->path.c_str(), file->index, &face) != 0) face = nullptr;
    if (face && FT_Set_Pixel_Sizes(face, 0, FT_UInt(metrics_.em)) != 0) {
        FT_Done_Face(face);
        face = nullptr;
    }
    fallbacks_.emplace(file, face);
    return face;
}

// Codes below 256 use an array slot, the rest a hash map. The returned reference lasts as long as
// the face: entries are not removed, and neither filling a slot nor rehashing the map moves a
// stored Glyph.
const Glyph& FontFace::GlyphFor(char32_t code)
{
    if (code < latin_.size()) {
        auto& slot = latin_[code];
        if (!slot) slot = std::make_unique<Glyph>(Render(code));
        return *slot;
    }
    auto it = others_.find(code);
    if (it == others_.end()) it = others_.emplace(code, Render(code)).first;
    return it->second;
}

Glyph FontFace::Render(char32_t code)
{
    Glyph glyph;
    auto* face = static_cast<FT_Face>(face_);
    // Control characters have neither ink nor width (no box for a tab).
    if (code < 0x20) return glyph;
    // Index 0 means the face lacks the letter. If no fallback opens either, face stays the primary
    // one and FT_Load_Char renders its missing-glyph shape.
    if (face && FT_Get_Char_Index(face, code) == 0)
        if (void* other = FallbackFace(code)) face = static_cast<FT_Face>(other);
    if (!face || FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return glyph;
    FT_GlyphSlot slot = face->glyph;
    glyph.advance = int((slot->advance.x + 32) >> 6);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) return glyph;
    glyph.width = int(bitmap.width);
    glyph.rows = int(bitmap.rows);
    glyph.coverage.resize(size_t(glyph.width) * size_t(glyph.rows));
    for (int y = 0; y < glyph.rows; ++y) {
        // pitch is the byte distance between bitmap rows and can exceed the width, so rows are
        // copied one by one to leave the padding out.
        const uint8_t* src = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
        std::copy(src, src + glyph.width, glyph.coverage.begin() + ptrdiff_t(y) * glyph.width);
    }
    return glyph;
}

int EmHeightFor(const LOGFONTW& font)
{
    if (font.lfHeight < 0) return std::min(kMaxEm, int(-int64_t(font.lfHeight)));
    if (font.lfHeight == 0) return kSystemFontEm;
    const FontFile& file = FileFor(font.lfWeight);
    int cell = std::max(1, file.winAscent + file.winDescent);
    // Inverts Scale for a cell height: with 2048 units per em and a cell of 2384, lfHeight 14
    // gives (28672 + 1192) / 2384 = 12. Capping the height first keeps the result within int.
    int64_t em = (int64_t(std::min(font.lfHeight, LONG(kMaxEm))) * file.unitsPerEm + cell / 2) / cell;
    return std::max(1, int(em));
}

std::shared_ptr<FontFace> FaceFor(const LOGFONTW& font)
{
    static std::map<std::pair<int, int>, std::shared_ptr<FontFace>> cache; // (weight, em)
    FontFile& file = FileFor(font.lfWeight);
    if (!file.ok) return nullptr;
    // Requested weights collapse to two values, so 600 and 800 at the same em share one cache
    // entry.
    int weight = &file == &FileFor(FW_BOLD) && font.lfWeight >= FW_SEMIBOLD ? FW_BOLD : FW_NORMAL;
    auto key = std::make_pair(weight, EmHeightFor(font));
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto face = std::make_shared<FontFace>(file, key.second, weight);
    if (!face->ok()) return nullptr;
    // A use count of 1 means that the cache alone holds the face. Faces still used by fonts stay,
    // so the map can grow past the limit.
    if (cache.size() >= kFaceCacheSize)
        std::erase_if(cache, [](const auto& entry) { return entry.second.use_count() == 1; });
    cache.emplace(key, face);
    return face;
}

// Joins a high and a low surrogate when both lie within count: 0xD83D 0xDE00 gives 0x10000 +
// 0xF400 + 0x200 = 0x1F600 and 2 units. An unpaired surrogate comes back unchanged as 1 unit, so a
// caller's loop still moves on.
char32_t CodePointAt(const WCHAR* text, int count, int i, int* units)
{
    char32_t c = text[i];
    *units = 1;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        *units = 2;
        return 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
    }
    return c;
}

// advances needs room for count entries. Entry i + 1 stays in range because CodePointAt reports 2
// units just when the second unit exists.
void TextAdvances(FontFace& face, const WCHAR* text, int count, int* advances)
{
    for (int i = 0; i < count;) {
        int units = 1;
        char32_t c = CodePointAt(text, count, i, &units);
        advances[i] = face.Advance(c);
        if (units == 2) advances[i + 1] = 0;
        i += units;
    }
}

} // namespace platform::gdi
