// MediaTypeRecord: the framework's owned AM_MEDIA_TYPE, and the comparisons
// and wildcard matching the connection negotiation uses.
//
// The record has exactly the layout of AM_MEDIA_TYPE (it adds no field), so a
// pointer to one is a valid AM_MEDIA_TYPE*. It owns its format block exactly
// when cbFormat is not 0 (always task memory, CoTaskMemAlloc) and one
// reference on pUnk when that is set. A record handed to a caller across COM
// is itself task memory; the receiver frees it with FreeAllocatedType.
//
// The free functions work on any AM_MEDIA_TYPE, since the types that pins
// receive through IPin are plain records. Nothing here locks: the owner of a
// record protects it.
#pragma once

#include <platform/dshow.h>

namespace framework {

// Every byte zero, then bFixedSizeSamples TRUE and lSampleSize 1. Does not free.
void ResetMediaType(AM_MEDIA_TYPE& mt);
// Copies all fields into fresh storage (dst is not freed first), with an
// own copy of the format block (none when it cannot be allocated) and a
// reference on pUnk.
void CopyMediaType(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE& src);
// Frees the format block and releases pUnk; the other fields stay.
void ClearMediaType(AM_MEDIA_TYPE& mt);
// ClearMediaType, then frees the record itself (task memory). Null is ignored.
void FreeAllocatedType(AM_MEDIA_TYPE* mt);

// Same major type, subtype, format type and format block; the sample fields
// and pUnk are not compared.
bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);
// The major type or the format type is GUID_NULL (a pattern, not a type).
bool IsPartialType(const AM_MEDIA_TYPE& mt);
// GUID_NULL in the pattern's major type, subtype or format type matches
// anything there; a set format type must match with its block.
bool MatchesPattern(const AM_MEDIA_TYPE& candidate, const AM_MEDIA_TYPE& pattern);

struct MediaTypeRecord : AM_MEDIA_TYPE {
    MediaTypeRecord() { Reset(); }
    ~MediaTypeRecord() { Clear(); }
    MediaTypeRecord(const MediaTypeRecord&) = delete;
    MediaTypeRecord& operator=(const MediaTypeRecord&) = delete;

    void Reset() { ResetMediaType(*this); }
    void CopyFrom(const AM_MEDIA_TYPE& src) { CopyMediaType(*this, src); }
    void Clear() { ClearMediaType(*this); }
    void AssignFrom(const AM_MEDIA_TYPE& src);
    bool Equals(const AM_MEDIA_TYPE& other) const { return MediaTypesEqual(*this, other); }
    bool IsPartial() const { return IsPartialType(*this); }
    bool MatchesPattern(const AM_MEDIA_TYPE& pattern) const { return framework::MatchesPattern(*this, pattern); }
};
static_assert(sizeof(MediaTypeRecord) == sizeof(AM_MEDIA_TYPE));

}  // namespace framework
