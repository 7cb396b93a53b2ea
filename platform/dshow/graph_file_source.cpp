/*
 * Turns a path into a source filter that has already loaded the file. The path is opened and
 * closed once as a test, so a file that cannot be read yields the kernel's error before any COM
 * object is created. The extension then picks a class from the registry, with CLSID_StockSplitter
 * as the fallback, and which of the two was tried decides how a failure is reported.
 */
#include "dshow/graph_file_source.h"

#include <string>

#include <platform/files.h>
#include <platform/handles.h>

#include "dshow/extension_map.h"
#include "dshow/registry_key.h"

namespace platform::dshow {
namespace {

// Whether the file can be opened for reading; the kernel's error otherwise.
HRESULT CheckReadable(LPCWSTR path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE || !file) {
        DWORD error = GetLastError();
        // HRESULT_FROM_WIN32(0) is S_OK, so a zero last error would pass for success; a real error
        // code takes its place.
        return HRESULT_FROM_WIN32(error ? error : ERROR_FILE_NOT_FOUND);
    }
    CloseHandle(file);
    return S_OK;
}

// ".ext" of the last path component, or empty.
std::u16string ExtensionOf(std::u16string_view path)
{
    size_t dot = path.find_last_of(u'.');
    size_t slash = path.find_last_of(u"/\\");
    // A dot before the last separator belongs to a directory: "a.b/clip" has its dot at 1 and its
    // slash at 3 and gives empty, while "a.b/clip.avi" gives ".avi".
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return {};
    return std::u16string(path.substr(dot));
}

// The source the extension map lists for path.
bool MappedSource(LPCWSTR path, CLSID& clsid)
{
    std::u16string extension = ExtensionOf(path);
    // Rejects both no extension and the lone "." of a name such as "clip.".
    if (extension.size() < 2) return false;
    RegistryKey key;
    std::u16string text;
    if (key.Open(HKEY_CLASSES_ROOT, std::u16string(kExtensionsKey) + u"\\" + extension) != ERROR_SUCCESS)
        return false;
    if (key.ReadString(kSourceFilterValue, text) != ERROR_SUCCESS) return false;
    return SUCCEEDED(CLSIDFromString(text.c_str(), &clsid));
}

HRESULT CreateAndLoad(REFCLSID clsid, LPCWSTR path, ComRef<IBaseFilter>& source, HRESULT& loadResult)
{
    loadResult = S_OK;
    ComRef<IBaseFilter> filter;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.OutVoid());
    if (FAILED(hr) || !filter) return FAILED(hr) ? hr : E_NOINTERFACE;
    ComRef<IFileSourceFilter> file;
    hr = filter->QueryInterface(IID_IFileSourceFilter, file.OutVoid());
    if (FAILED(hr) || !file) return FAILED(hr) ? hr : E_NOINTERFACE;
    // Load's result is also kept apart, so the caller can tell a refused file from a filter that
    // could not be created, which leaves loadResult at S_OK.
    loadResult = file->Load(path, nullptr);
    if (FAILED(loadResult)) return loadResult;
    source = std::move(filter);
    return S_OK;
}

} // namespace

HRESULT OpenFileSource(LPCWSTR path, ComRef<IBaseFilter>& source)
{
    source.Reset();
    if (!path) return E_POINTER;
    HRESULT hr = CheckReadable(path);
    if (FAILED(hr)) return hr;
    CLSID clsid;
    const bool mapped = MappedSource(path, clsid);
    HRESULT loadResult = S_OK;
    hr = CreateAndLoad(mapped ? clsid : CLSID_StockSplitter, path, source, loadResult);
    if (SUCCEEDED(hr)) return S_OK;
    // Without a mapping the fallback was only a try, so its own error is replaced by the answer
    // for an unknown type.
    if (!mapped) return VFW_E_UNKNOWN_FILE_TYPE;
    return FAILED(loadResult) ? loadResult : VFW_E_CANNOT_LOAD_SOURCE_FILTER;
}

} // namespace platform::dshow
