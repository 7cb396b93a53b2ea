/*
 * Stores what the setters are given and plays it back through the getters, with the status codes a
 * media sample uses for absent values. Times, media times and the type each have a flag that says
 * whether the stored value counts.
 */
#include "fake_sample.h"

namespace framework::testing {

HRESULT FakeSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG FakeSample::Release()
{
    LONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT FakeSample::GetPointer(BYTE** buffer)
{
    if (!buffer) return E_POINTER;
    *buffer = buffer_.data();
    return S_OK;
}

HRESULT FakeSample::GetTime(REFERENCE_TIME* s, REFERENCE_TIME* e)
{
    if (!hasTime) return VFW_E_SAMPLE_TIME_NOT_SET;
    *s = start;
    // After SetTime with a start of 10 and no stop, this writes 10 to *s, leaves *e alone and
    // returns a success code.
    if (startOnly) return VFW_S_NO_STOP_TIME;
    *e = stop;
    return S_OK;
}

HRESULT FakeSample::SetTime(REFERENCE_TIME* s, REFERENCE_TIME* e)
{
    // A null start clears the time altogether, even if a stop is given.
    hasTime = s != nullptr;
    if (s) start = *s;
    startOnly = s && !e;
    if (e) stop = *e;
    return S_OK;
}

HRESULT FakeSample::SetSyncPoint(BOOL on)
{
    sync = on != FALSE;
    return S_OK;
}

HRESULT FakeSample::SetPreroll(BOOL on)
{
    preroll = on != FALSE;
    return S_OK;
}

HRESULT FakeSample::SetActualDataLength(LONG length)
{
    // Zero and the full buffer size are both allowed; a refused length leaves the old one in
    // place.
    if (length < 0 || length > GetSize()) return VFW_E_BUFFER_OVERFLOW;
    actual_ = length;
    return S_OK;
}

HRESULT FakeSample::GetMediaType(AM_MEDIA_TYPE** mt)
{
    *mt = nullptr;
    if (!hasType) return S_FALSE;
    *mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    // On success the caller owns the block and the format data copied into it.
    if (!*mt) return E_OUTOFMEMORY;
    CopyMediaType(**mt, type);
    return S_OK;
}

HRESULT FakeSample::SetMediaType(AM_MEDIA_TYPE* mt)
{
    type.Clear();
    hasType = mt != nullptr;
    if (mt) type.CopyFrom(*mt);
    return S_OK;
}

HRESULT FakeSample::SetDiscontinuity(BOOL on)
{
    discontinuity = on != FALSE;
    return S_OK;
}

HRESULT FakeSample::GetMediaTime(LONGLONG* s, LONGLONG* e)
{
    if (!hasMediaTime) return VFW_E_MEDIA_TIME_NOT_SET;
    *s = mediaStart;
    *e = mediaStop;
    return S_OK;
}

HRESULT FakeSample::SetMediaTime(LONGLONG* s, LONGLONG* e)
{
    // Media times count only as a pair; if either is null, both are dropped.
    hasMediaTime = s && e;
    if (hasMediaTime) {
        mediaStart = *s;
        mediaStop = *e;
    }
    return S_OK;
}

}  // namespace framework::testing
