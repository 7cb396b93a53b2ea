// DrawTextW: text laid out in a rectangle, for controls, menus and dialogs.
// Lines break at line feeds (unless DT_SINGLELINE) and, with DT_WORDBREAK, at
// spaces before the rectangle's right edge; '&' marks the next character as
// the mnemonic and underlines it (unless DT_NOPREFIX, "&&" is one '&').
#include "ui/gdi/gdi_raster.h"
#include "ui/gdi/gdi_text.h"

#include <numeric>
#include <string>

using namespace platform::gdi;

namespace {

constexpr int kTabChars = 8; // tab stops every eight average characters

struct Line {
    std::u16string text;
    int underline = -1; // index of the mnemonic, -1 for none
};

// Text without its prefix marks, the mnemonic's index in underline.
Line StripPrefixes(const std::u16string& text, bool prefixes)
{
    // With DT_NOPREFIX every '&' stays in the text and nothing is underlined.
    if (!prefixes) return Line{text, -1};
    Line line;
    for (size_t i = 0; i < text.size(); ++i) {
        // The mark is skipped and the character after it kept: "Save &As" gives "Save As" with
        // underline 5, "A&&B" gives "A&B" with none. The index counts output characters, and with
        // several marks the last one wins.
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&') line.underline = int(line.text.size());
        } else if (text[i] == u'&') {
            continue; // a trailing '&' marks nothing
        }
        line.text.push_back(text[i]);
    }
    return line;
}

std::vector<int> Advances(FontFace& face, const std::u16string& text, bool expandTabs)
{
    std::vector<int> advances = RunAdvances(face, text.data(), int(text.size()), nullptr);
    int stop = kTabChars * face.metrics().aveCharWidth, at = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A tab reaches to the next stop: with stops every 48 pixels, one at 50 advances 48 - 2 =
        // 46, to 96. Exactly on a stop it advances a full 48, so it is never zero wide.
        if (text[i] == u'\t' && expandTabs) advances[i] = stop - at % stop;
        at += advances[i];
    }
    return advances;
}

int Width(FontFace& face, const std::u16string& text, bool expandTabs)
{
    std::vector<int> a = Advances(face, text, expandTabs);
    return std::accumulate(a.begin(), a.end(), 0);
}

// Splits a paragraph at spaces so that each piece fits maxWidth where it can;
// a word longer than the width stands on a line of its own.
void WrapInto(FontFace& face, const std::u16string& paragraph, int maxWidth, bool expandTabs,
              std::vector<std::u16string>* out)
{
    std::u16string line;
    size_t i = 0;
    while (i < paragraph.size()) {
        size_t end = paragraph.find(u' ', i);
        if (end == std::u16string::npos) end = paragraph.size();
        std::u16string word = paragraph.substr(i, end - i);
        std::u16string joined = line.empty() ? word : line + u' ' + word;
        // A word on an empty line is taken without this test, which is how an overlong word gets
        // its own line. With 10-pixel characters and maxWidth 50, "ab cd ef" breaks into "ab cd"
        // (exactly 50 still fits) and "ef".
        if (!line.empty() && Width(face, joined, expandTabs) > maxWidth) {
            out->push_back(line);
            line = word;
        } else {
            line = joined;
        }
        i = end + 1;
    }
    // Also reached with an empty line, so a blank paragraph keeps its height in the layout.
    out->push_back(line);
}

std::vector<Line> Layout(FontFace& face, const std::u16string& text, UINT format, int maxWidth)
{
    bool expandTabs = format & DT_EXPANDTABS;
    std::vector<std::u16string> raw;
    // Takes precedence over DT_WORDBREAK; line feeds stay in the text.
    if (format & DT_SINGLELINE) {
        raw.push_back(text);
    } else {
        size_t start = 0;
        // Runs one step past the last character to close the final paragraph, so empty text still
        // yields one line.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != u'\n' && text[i] != u'\r') continue;
            std::u16string paragraph = text.substr(start, i - start);
            if (format & DT_WORDBREAK)
                WrapInto(face, paragraph, maxWidth, expandTabs, &raw);
            else
                raw.push_back(paragraph);
            // Takes "\r\n" as one break: in "a\r\nb" i moves from 1 to 2 and the next paragraph
            // starts at 3.
            if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }
    std::vector<Line> lines;
    // Marks are removed only after splitting, so each line carries an underline index into its own
    // text.
    for (const std::u16string& r : raw)
        lines.push_back(StripPrefixes(r, !(format & DT_NOPREFIX)));
    return lines;
}

// Cuts a line that is wider than maxWidth and ends it with "...".
void Ellipsize(FontFace& face, Line& line, int maxWidth, bool expandTabs)
{
    if (Width(face, line.text, expandTabs) <= maxWidth) return;
    const std::u16string dots = u"...";
    // Stops at empty text, so the dots are kept even where they alone are too wide.
    while (!line.text.empty() && Width(face, line.text + dots, expandTabs) > maxWidth)
        line.text.pop_back();
    // Done before the dots are added, or a cut-off mnemonic would underline a dot: "Save As" with
    // underline 5 cut to "Save" has size 4 and loses it.
    if (line.underline >= int(line.text.size())) line.underline = -1;
    line.text += dots;
}

int Draw(Dc& dc, FontFace& face, const std::u16string& text, RECT* rect, UINT format)
{
    bool expandTabs = format & DT_EXPANDTABS;
    int maxWidth = rect->right - rect->left;
    std::vector<Line> lines = Layout(face, text, format, maxWidth);
    if (format & DT_END_ELLIPSIS)
        for (Line& line : lines)
            Ellipsize(face, line, maxWidth, expandTabs);
    const int lineHeight = face.metrics().height;
    const int height = lineHeight * int(lines.size());
    // Measures without drawing. Left and top stay fixed; right may grow or shrink to the widest
    // line, which was wrapped and shortened to the width passed in.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& line : lines)
            widest = std::max(widest, Width(face, line.text, expandTabs));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    int top = rect->top;
    // Vertical placement applies to single lines only: height 16 in a rectangle from 0 to 40
    // starts at 12. DT_BOTTOM comes later and so overrides DT_VCENTER, as DT_RIGHT does DT_CENTER
    // below.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) top += (rect->bottom - rect->top - height) / 2;
    if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) top = rect->bottom - height;
    RECT bound = dc.ToTarget(*rect);
    // This clip is in target pixels, while left and top passed to DrawRun stay logical. DT_NOCLIP
    // lifts only the rectangle's limit; dc.clip still applies.
    const RECT* clip = (format & DT_NOCLIP) ? nullptr : &bound;
    for (const Line& line : lines) {
        std::vector<int> advances = Advances(face, line.text, expandTabs);
        int width = std::accumulate(advances.begin(), advances.end(), 0);
        int left = rect->left;
        if (format & DT_CENTER) left += (maxWidth - width) / 2;
        if (format & DT_RIGHT) left = rect->right - width;
        DrawRun(dc, face, left, top, line.text.data(), int(line.text.size()), advances, clip);
        if (line.underline >= 0) {
            // The advances before the mnemonic give its left edge, its own advance the length of
            // the underline.
            int x = left + std::accumulate(advances.begin(), advances.begin() + line.underline, 0);
            int y = dc.Y(top + face.metrics().ascent + 1);
            // Drawn with R2_COPYPEN, so the DC's rop2 does not affect the underline.
            Raster(dc.Target(), dc.clip, clip)
                .Span(y, dc.X(x), dc.X(x + advances[size_t(line.underline)]), dc.state.textColor, R2_COPYPEN);
        }
        top += lineHeight;
    }
    return height;
}

} // namespace

PLATFORM_API int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format)
{
    if (!text || !rect || count < -1) return 0;
    // -1 means zero-terminated text; any other count is taken as given, so such text needs no
    // terminator.
    size_t length = count >= 0 ? size_t(count) : std::char_traits<char16_t>::length(text);
    if (length > (1u << 20)) return 0;
    std::u16string copy(text, length);
    return WithDc(hdc, 0, [&](Dc& dc) {
        FontFace* face = FaceOf(dc);
        // Returns 0 when the DC has no usable font face; otherwise the height of all lines, drawn
        // or only measured.
        return face ? Draw(dc, *face, copy, rect, format) : 0;
    });
}
