// Ownership, comparison and matching of media type records.
#include <framework/media_type_record.h>

#include <cstring>

namespace framework {
namespace {

// A record with a length but no block carries no format bytes.
bool HasFormat(const AM_MEDIA_TYPE& mt) { return mt.cbFormat != 0 && mt.pbFormat != nullptr; }

// Lengths come first, so two blocks of length 0 are equal whatever their pointers hold. With equal
// lengths above 0, a missing block equals only another missing block.
bool SameFormatBlock(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b)
{
    if (a.cbFormat != b.cbFormat) return false;
    if (a.cbFormat == 0) return true;
    if (!a.pbFormat || !b.pbFormat) return a.pbFormat == b.pbFormat;
    return std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}

}  // namespace

void ResetMediaType(AM_MEDIA_TYPE& mt)
{
    std::memset(&mt, 0, sizeof mt);
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = 1;
}

void CopyMediaType(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE& src)
{
    // dst is overwritten without being released, so it must own nothing on entry. The format
    // fields are cleared at once because they would otherwise point to src's block.
    std::memcpy(&dst, &src, sizeof dst);
    dst.cbFormat = 0;
    dst.pbFormat = nullptr;
    if (HasFormat(src)) {
        // If this allocation fails, dst keeps its type ids but has no format block.
        if (auto* block = static_cast<BYTE*>(CoTaskMemAlloc(src.cbFormat))) {
            std::memcpy(block, src.pbFormat, src.cbFormat);
            dst.cbFormat = src.cbFormat;
            dst.pbFormat = block;
        }
    }
    if (dst.pUnk) dst.pUnk->AddRef();
}

void ClearMediaType(AM_MEDIA_TYPE& mt)
{
    if (mt.cbFormat != 0) {
        CoTaskMemFree(mt.pbFormat);
        mt.cbFormat = 0;
        mt.pbFormat = nullptr;
    }
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

void FreeAllocatedType(AM_MEDIA_TYPE* mt)
{
    if (!mt) return;
    ClearMediaType(*mt);
    // The record itself must come from CoTaskMemAlloc, as those handed out by
    // MediaTypeEnumerator::Next do.
    CoTaskMemFree(mt);
}

bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b)
{
    // Sample size and the fixed-size and compression flags play no part in equality.
    return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype &&
           SameFormatBlock(a, b);
}

bool IsPartialType(const AM_MEDIA_TYPE& mt) { return mt.majortype == GUID_NULL || mt.formattype == GUID_NULL; }

bool MatchesPattern(const AM_MEDIA_TYPE& candidate, const AM_MEDIA_TYPE& pattern)
{
    // GUID_NULL in the pattern is a wildcard for that field; a wildcard format type also leaves
    // the format block uncompared.
    if (pattern.majortype != GUID_NULL && pattern.majortype != candidate.majortype) return false;
    if (pattern.subtype != GUID_NULL && pattern.subtype != candidate.subtype) return false;
    if (pattern.formattype == GUID_NULL) return true;
    if (pattern.formattype != candidate.formattype) return false;
    return SameFormatBlock(candidate, pattern);
}

void MediaTypeRecord::AssignFrom(const AM_MEDIA_TYPE& src)
{
    // Without this test, Clear would destroy the source before it is copied.
    if (&src == this) return;
    Clear();
    CopyFrom(src);
}

}  // namespace framework
