// The shell's and dialogs' fonts, made once per size, weight and face and kept.
#include "ui/gdi/shell_font.h"

#include <map>
#include <mutex>
#include <tuple>

namespace platform::ui {

namespace {

// Supplies cached fonts and small painting helpers. ShellFont and DialogFont both go through
// MakeFont, which looks up size, weight and face in one process-wide map under a lock and creates
// a font on the first request. FrameColor is built from FillColor, and DrawLabel puts back the
// font it replaced.
HFONT MakeFont(int points, bool bold, const std::u16string& face)
{
    // Guards the cache; a leaf lock (the painter's is taken inside, never around it).
    static std::mutex lock;
    static std::map<std::tuple<int, bool, std::u16string>, HFONT> fonts;
    std::lock_guard guard(lock);
    auto key = std::make_tuple(points, bold, face);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    LOGFONTW lf{};
    // A negative height asks for an em size instead of a cell height: 9 points gives -12.
    lf.lfHeight = -MulDiv(points, 96, 72);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    // Stops one short of LF_FACESIZE, so the zeroed record supplies the terminator and a longer
    // name is cut.
    for (size_t i = 0; i < face.size() && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = face[i];
    HFONT font = CreateFontIndirectW(&lf);
    fonts[key] = font;
    return font;
}

}  // namespace

HFONT ShellFont(int points, bool bold) { return MakeFont(points, bold, u"Tahoma"); }

HFONT DialogFont(int points, const std::u16string& face) { return MakeFont(points, false, face); }

void FillColor(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void FrameColor(HDC dc, const RECT& r, COLORREF color)
{
    FillColor(dc, RECT{r.left, r.top, r.right, r.top + 1}, color);
    FillColor(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, color);
    FillColor(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, color);
    FillColor(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, color);
}

void DrawLabel(HDC dc, const std::u16string& text, RECT r, COLORREF color, UINT format, HFONT font)
{
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), int(text.size()), &r, format);
    // Only the font is restored; the text colour and background mode stay as set here.
    SelectObject(dc, old);
}

}  // namespace platform::ui
