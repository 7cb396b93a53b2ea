/*
 * Copies and frees AM_MEDIA_TYPE records in two layers: one pair of functions handles the contents
 * of a record the caller supplies, the other adds a task-memory record around them.
 */
#include "dshow/media_type_copy.h"

#include <cstring>

namespace platform::dshow {

HRESULT CopyMediaTypeInto(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE& src)
{
    dst = src;
    // After the assignment both pointers still alias src; they are cleared first so that dst never
    // holds a block or reference it does not own.
    dst.pbFormat = nullptr;
    dst.pUnk = nullptr;
    if (src.cbFormat != 0) {
        if (!src.pbFormat) {
            dst = AM_MEDIA_TYPE{};
            return E_INVALIDARG;
        }
        dst.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src.cbFormat));
        if (!dst.pbFormat) {
            dst = AM_MEDIA_TYPE{};
            return E_OUTOFMEMORY;
        }
        std::memcpy(dst.pbFormat, src.pbFormat, src.cbFormat);
    }
    if (src.pUnk) {
        dst.pUnk = src.pUnk;
        dst.pUnk->AddRef();
    }
    return S_OK;
}

void FreeMediaTypeContents(AM_MEDIA_TYPE& mt)
{
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
    mt = AM_MEDIA_TYPE{};
}

HRESULT CreateTaskMediaType(const AM_MEDIA_TYPE& src, AM_MEDIA_TYPE** out)
{
    *out = nullptr;
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!mt) return E_OUTOFMEMORY;
    HRESULT hr = CopyMediaTypeInto(*mt, src);
    // The failed copy left the record zeroed, so only the record itself needs freeing.
    if (FAILED(hr)) {
        CoTaskMemFree(mt);
        return hr;
    }
    *out = mt;
    return S_OK;
}

void DeleteTaskMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt) return;
    FreeMediaTypeContents(*mt);
    CoTaskMemFree(mt);
}

} // namespace platform::dshow
