// The viewer's media file operations: choosing a file with the platform's
// open or save dialog, rendering a file into the graph (the "Render File"
// command and every media file named on the command line), and adding a
// source filter for a file. Failures are told in a message box with one OK
// button owned by owner (which may be null, before the main window exists).
// User-interface thread; the dialogs are modal.
#pragma once

#include <platform/dshow.h>
#include <platform/winuser.h>

#include <string>
#include <string_view>

namespace corvane {

// The open dialog's file types: NUL-separated display texts and patterns,
// ending with two NULs; "Media Files" comes first and is selected.
// The view covers both final NULs.
std::u16string_view MediaFileFilter();

// What a failure of RenderFile or AddSourceFilter is told as: a path too
// long for the device says so; anything else is otherwise (a literal).
std::u16string_view FileFailureText(HRESULT hr, std::u16string_view otherwise);

// The chosen path, or empty when the dialog was cancelled. Opening offers
// the media file types; saving offers none.
std::u16string ChooseFile(bool save);
// The same dialog with the given file types (NUL-separated as
// MediaFileFilter's, or empty for none) and, when saving, the extension added
// to a name typed without one (null for none).
std::u16string ChooseFileOfType(bool save, std::u16string_view filter, const char16_t* defaultExtension);
// Renders path (asking for one when it is empty); "Failed to render file" (or
// that the path is too long) on failure.
void RenderFile(IGraphBuilder* graph, HWND owner, std::u16string path);
// Adds a source filter named after the chosen file's path.
void AddSourceFilter(IGraphBuilder* graph, HWND owner);

} // namespace corvane
