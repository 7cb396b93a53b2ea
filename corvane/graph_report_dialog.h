// The report of opening a graph file, shown to the user: a few lines in a
// message box, a longer report in a full-screen dialog (resource 133) whose
// list scrolls, each report line wrapped at word breaks to the list's width
// (continuation rows indented) so that nothing is cut off on the 240-pixel
// screen.
//
//   ShowGraphReport(instance, mainWindow, u"Open Graph", lines);
//
// User-interface thread only; both forms are modal.
#pragma once

#include <platform/resources.h>
#include <platform/winuser.h>

#include <string>
#include <vector>

namespace corvane {

// More lines than this go to the scrolling dialog.
inline constexpr size_t kShortReportLines = 4;
inline constexpr int kGraphReportList = 1002;

PlatformDialogTemplate GraphReportDialogTemplate();
// A full-screen dialog titled caption holding one scrolling list, id 1002.
PlatformDialogTemplate ScrollingListTemplate(LPCWSTR caption);
// Replaces the list's rows by lines, each wrapped to the list's width.
void FillWrappedList(HWND list, const std::vector<std::u16string>& lines);

// Nothing for an empty report.
void ShowGraphReport(HINSTANCE instance, HWND owner, const char16_t* caption, const std::vector<std::string>& lines);

// text cut into rows no wider than width pixels in dc's font, at spaces
// where there are any; rows after the first start with two spaces.
std::vector<std::u16string> WrapToWidth(HDC dc, const std::u16string& text, int width);

} // namespace corvane
