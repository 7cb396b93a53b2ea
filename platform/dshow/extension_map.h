// The registry's map from file name extensions to source filters, which
// IGraphBuilder::RenderFile and AddSourceFilter read to choose the filter that
// opens a file. Whoever registers a source filter for a file type (the stock
// filters, the device image's seeder, a test) writes it in this layout:
//
//   HKCR\Media Type\Extensions\.mp4        "Source Filter" (REG_SZ) = "{CLSID of the source}"
//
// One key per extension, named with its leading dot; extensions are compared
// without regard to case, as registry key names are. A file whose extension is
// not listed (or has none) is opened with the stock splitter, the platform's
// general media file source, CLSID_StockSplitter below: a COM class of the
// stock filters library that answers IFileSourceFilter.
//
// Results of opening a file: HRESULT_FROM_WIN32 of the kernel's error when the
// file cannot be opened for reading (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED, ...); VFW_E_CANNOT_LOAD_SOURCE_FILTER when the listed
// class cannot be created or is no file source; the source's own result when
// its IFileSourceFilter::Load fails; VFW_E_UNKNOWN_FILE_TYPE when the file is
// not listed and the stock splitter cannot be created or cannot load it.
#pragma once

#include <platform/types.h>

namespace platform::dshow {

inline constexpr WCHAR kExtensionsKey[] = u"Media Type\\Extensions"; // under HKEY_CLASSES_ROOT
inline constexpr WCHAR kSourceFilterValue[] = u"Source Filter";

} // namespace platform::dshow

// The stock splitter: the file source for every file the map does not list.
// {6A1E9C0D-3B47-4F2E-9D8C-C0A7E5B2F310}
DEFINE_GUID(CLSID_StockSplitter, 0x6A1E9C0D, 0x3B47, 0x4F2E, 0x9D, 0x8C, 0xC0, 0xA7, 0xE5, 0xB2, 0xF3, 0x10);
