// The shared answers of the serializing filters' file interfaces.
#include "file_interfaces.h"

#include <framework/wide_string.h>
#include <platform/kernel.h>

namespace serialize {

HRESULT ReplyCurFile(const WCHAR* stored, LPOLESTR* name, AM_MEDIA_TYPE* mt)
{
    if (!name) return E_POINTER;
    // Copying first means that a failed copy returns with *mt untouched.
    HRESULT hr = framework::DuplicateTaskString(stored, name);
    if (FAILED(hr)) return hr;
    if (mt) {
        *mt = AM_MEDIA_TYPE{};
        mt->majortype = MEDIATYPE_Stream;
    }
    return S_OK;
}

HRESULT LastErrorResult()
{
    // Callers come here straight after the failed call, since another API call could overwrite the
    // thread's error.
    const DWORD error = GetLastError();
    // Error 2, for example, becomes 0x80070002.
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

}  // namespace serialize
