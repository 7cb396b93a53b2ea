// The viewer's media file operations: the file dialogs, Render File and Add Source Filter.
#include "media_files.h"

#include <platform/commdlg.h>
#include <platform/errors.h>

namespace corvane {

namespace {

constexpr char16_t kFilter[] = u"Media Files\0*.avi;*.wmv;*.3gp;*.mpg;*.mp4;*.m4v;*.mp3;*.wav;*.wma\0"
                               u"AVI\0*.avi\0"
                               u"WM\0*.wmv\0"
                               u"Mpeg\0*.3gp;*.mpg;*.mp4;*.m4v;\0"
                               u"Audio\0*.mp3;*.wav;*.wma\0"
                               u"All\0*.*\0";  // the literal's own NUL is the second one

constexpr DWORD kMaxPath = 260;

} // namespace

std::u16string_view MediaFileFilter() { return {kFilter, std::size(kFilter)}; }

std::u16string_view FileFailureText(HRESULT hr, std::u16string_view otherwise)
{
    // A path the device cannot take is not a broken file: say which it is.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)) return u"The path is too long";
    return otherwise;
}

std::u16string ChooseFile(bool save)
{
    return ChooseFileOfType(save, save ? std::u16string_view() : MediaFileFilter(), nullptr);
}

std::u16string ChooseFileOfType(bool save, std::u16string_view filter, const char16_t* defaultExtension)
{
    char16_t buffer[kMaxPath] = {};
    const std::u16string types(filter);  // NUL-terminated twice, as the view covers both
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = kMaxPath;
    if (!types.empty()) ofn.lpstrFilter = types.c_str();
    ofn.lpstrDefExt = defaultExtension;
    BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    buffer[kMaxPath - 1] = 0;
    return chosen ? std::u16string(buffer) : std::u16string();
}

void RenderFile(IGraphBuilder* graph, HWND owner, std::u16string path)
{
    if (path.empty()) path = ChooseFile(false);
    if (path.empty() || !graph) return;
    HRESULT hr = graph->RenderFile(path.c_str(), nullptr);
    if (FAILED(hr)) MessageBoxW(owner, FileFailureText(hr, u"Failed to render file").data(), u"Render File", MB_OK);
}

void AddSourceFilter(IGraphBuilder* graph, HWND owner)
{
    std::u16string path = ChooseFile(false);
    if (path.empty() || !graph) return;
    IBaseFilter* filter = nullptr;
    HRESULT hr = graph->AddSourceFilter(path.c_str(), path.c_str(), &filter);
    if (filter) filter->Release();
    if (FAILED(hr))
        MessageBoxW(owner, FileFailureText(hr, u"Failed to add source filter").data(), u"Render File", MB_OK);
}

} // namespace corvane
