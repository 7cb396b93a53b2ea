// Helpers the two serializing filters share for their file interfaces
// (IFileSinkFilter, IFileSourceFilter): the GetCurFile answer and the
// HRESULT of a failed CreateFileW.
#pragma once

#include <platform/dshow.h>

namespace serialize {

// *name = task-memory copy of stored (null copies as ""), which the caller
// frees with CoTaskMemFree; when mt is given it is zeroed and gets major type
// MEDIATYPE_Stream. S_OK, E_POINTER, E_OUTOFMEMORY.
HRESULT ReplyCurFile(const WCHAR* stored, LPOLESTR* name, AM_MEDIA_TYPE* mt);

// HRESULT_FROM_WIN32 of the calling thread's last error; E_FAIL when the
// error is 0, so that a failed open is never reported as success.
HRESULT LastErrorResult();

}  // namespace serialize
