// Deep copies of AM_MEDIA_TYPE records for the DirectShow objects.
//
// A copy owns its format block (task memory, so that it may be handed across
// an interface as it is) and one reference on pUnk. The samples keep their
// media type as such a copy and hand out a further copy from GetMediaType.
#pragma once

#include <platform/dshow.h>

namespace platform::dshow {

// Fills dst with a copy of src; dst's old contents are not freed. On failure
// (E_OUTOFMEMORY, or E_INVALIDARG for a format size without a format block)
// dst is left zeroed.
[[nodiscard]] HRESULT CopyMediaTypeInto(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE& src);

// Frees the format block and drops the pUnk reference; the record is zeroed.
void FreeMediaTypeContents(AM_MEDIA_TYPE& mt);

// A copy whose record is task memory too: what GetMediaType hands out. The
// receiver frees it with DeleteTaskMediaType (format block, pUnk, record).
[[nodiscard]] HRESULT CreateTaskMediaType(const AM_MEDIA_TYPE& src, AM_MEDIA_TYPE** out);
void DeleteTaskMediaType(AM_MEDIA_TYPE* mt);

} // namespace platform::dshow
