// The graph file report: a message box for a short one, a scrolling list for a long one.
#include "graph_report_dialog.h"

#include "resources.h"

#include <editing/dialog_base.h>
#include <graphfile/graph_record.h>

#include <platform/gdi.h>

namespace corvane {

namespace {

// Keeps only a reference to the caller's lines, so the vector must outlive the dialog.
// ShowGraphReport meets this by running the dialog modally within the call that received the
// vector.
class GraphReportDialog : public DialogBase {
public:
    GraphReportDialog(HINSTANCE instance, HWND owner, const std::vector<std::string>& lines)
        : DialogBase(instance, owner), lines_(lines)
    {
    }

protected:
    INT_PTR OnInitDialog() override
    {
        std::vector<std::u16string> lines;
        for (const std::string& line : lines_) lines.push_back(graphfile::Utf16(line));
        FillWrappedList(GetDlgItem(Dialog(), kGraphReportList), lines);
        return 1;
    }
    INT_PTR OnDialogCommand(WORD id, WORD, HWND) override
    {
        if (id != IDOK && id != IDCANCEL) return 0;
        EndWith(id);
        return 1;
    }

private:
    const std::vector<std::string>& lines_;
};

// With a null fit pointer the maximum extent of 0 is ignored, and size receives the extent of the
// whole string.
int TextWidth(HDC dc, const std::u16string& text)
{
    SIZE size{};
    GetTextExtentExPointW(dc, text.c_str(), int(text.size()), 0, nullptr, nullptr, &size);
    return size.cx;
}

} // namespace

PlatformDialogTemplate GraphReportDialogTemplate() { return ScrollingListTemplate(u"Graph Report"); }

PlatformDialogTemplate ScrollingListTemplate(LPCWSTR caption)
{
    constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS;
    constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT;
    constexpr WORD kListBox = 0x0083;
    PlatformDialogTemplate t(kStyle, 0, 0, 156, 124, caption, 8, u"MS Shell Dlg");
    t.AddItem(kListStyle, 2, 2, 152, 120, kGraphReportList, kListBox, u"");
    return t;
}

void FillWrappedList(HWND list, const std::vector<std::u16string>& lines)
{
    RECT client{};
    GetClientRect(list, &client);
    HDC dc = GetDC(list);
    // The rows are measured in the font the list draws with; another font would wrap them at the
    // wrong places. WM_GETFONT gives null for the system font, which leaves previous null and
    // nothing to restore.
    HGDIOBJ previous = SelectObject(dc, HGDIOBJ(SendMessageW(list, WM_GETFONT, 0, 0)));
    const int width = client.right - client.left - 4;  // the row's own inset
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::u16string& line : lines)
        for (const std::u16string& row : WrapToWidth(dc, line, width))
            SendMessageW(list, LB_ADDSTRING, 0, LPARAM(row.c_str()));
    if (previous) SelectObject(dc, previous);
    ReleaseDC(list, dc);
}

// Fills each row greedily, word by word. If 8 characters of equal width fit, "alpha beta gamma"
// becomes "alpha", "  beta" and "  gamma": adding " beta" would make 10 characters, and "  beta
// gamma" 12.
std::vector<std::u16string> WrapToWidth(HDC dc, const std::u16string& text, int width)
{
    std::vector<std::u16string> rows;
    std::u16string row;
    size_t at = 0;
    // From the second pass on, at stands on the space that ended the last word. The search starts
    // one character further, otherwise it would find that same space and the loop would not
    // advance.
    while (at < text.size()) {
        // The next word with the space before it.
        size_t end = text.find(u' ', at + 1);
        if (end == std::u16string::npos) end = text.size();
        std::u16string word = text.substr(at, end - at);
        at = end;
        if (!row.empty() && TextWidth(dc, row + word) > width) {
            rows.push_back(row);
            row = u"  ";
            // The two-space indent takes the place of the space that separated the words.
            if (!word.empty() && word[0] == u' ') word.erase(0, 1);
        }
        row += word;
        // A word too wide alone is cut where it fills the row.
        while (row.size() > 3 && TextWidth(dc, row) > width) {
            // Keeps at least three characters, the indent and one more, so each cut shortens the
            // remainder even when width is tiny, and the loop ends. If 6 characters fit, a word of
            // 10 leaves a row of 6 and a remainder of the indent plus 4.
            size_t fit = row.size() - 1;
            while (fit > 3 && TextWidth(dc, row.substr(0, fit)) > width) --fit;
            rows.push_back(row.substr(0, fit));
            row = u"  " + row.substr(fit);
        }
    }
    // Empty text still yields one empty row, so a blank line stays visible in the list.
    if (!row.empty() || rows.empty()) rows.push_back(row);
    return rows;
}

void ShowGraphReport(HINSTANCE instance, HWND owner, const char16_t* caption, const std::vector<std::string>& lines)
{
    if (lines.empty()) return;
    if (lines.size() <= kShortReportLines) {
        std::string text;
        for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
        MessageBoxW(owner, graphfile::Utf16(text).c_str(), caption, MB_OK);
        return;
    }
    GraphReportDialog(instance, owner, lines).RunModal(kDialogGraphReport);
}

} // namespace corvane
