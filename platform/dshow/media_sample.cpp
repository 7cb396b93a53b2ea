#include "dshow/media_sample.h"

#include "dshow/dshow_extensions.h"
#include "dshow/media_type_copy.h"
#include "dshow/memory_allocator.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform::dshow {
namespace {

// Buffers alive in the process, for PlatformSampleBufferCount.
std::atomic<long> g_liveBuffers{0};

size_t RoundUp(size_t n, size_t align)
{
    return (n + align - 1) & ~(align - 1);
}

} // namespace

MediaSample* MediaSample::Create(MemoryAllocator* owner, uint32_t slot, LONG size, LONG prefix, LONG align)
{
    // The block is aligned on at least the C++ fundamental alignment; the
    // buffer starts at the first aligned offset that leaves room for the prefix.
    const size_t blockAlign = std::max<size_t>(size_t(align), alignof(std::max_align_t));
    const size_t offset = RoundUp(size_t(prefix), size_t(align));
    BYTE* block =
        static_cast<BYTE*>(std::aligned_alloc(blockAlign, RoundUp(offset + size_t(size), blockAlign)));
    if (!block) return nullptr;
    auto* sample = new (std::nothrow) MediaSample(owner, slot, block, block + offset, size);
    if (!sample) std::free(block);
    return sample;
}

MediaSample::MediaSample(MemoryAllocator* owner, uint32_t slot, BYTE* block, BYTE* buffer, LONG size)
    : owner_(owner), slot_(slot), block_(block), buffer_(buffer), size_(size), actual_(size)
{
    g_liveBuffers.fetch_add(1, std::memory_order_relaxed);
}

MediaSample::~MediaSample()
{
    ReplaceType(nullptr);
    std::free(block_);
    g_liveBuffers.fetch_sub(1, std::memory_order_relaxed);
}

STDMETHODIMP MediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // IMediaSample2 first: the filters ask for it once a sample.
    if (riid == IID_IMediaSample2 || riid == IID_IMediaSample || riid == IID_IUnknown) {
        *ppv = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// A caller holds a reference; when it is the only one (the count is 1) no
// other thread may touch the count, so a sole holder's AddRef and final
// Release are a plain load and store, no read-modify-write (a query for
// IMediaSample2 then costs one atomic operation, its Release).
STDMETHODIMP_(ULONG) MediaSample::AddRef()
{
    if (refs_.load(std::memory_order_relaxed) == 1) {
        refs_.store(2, std::memory_order_relaxed);
        return 2;
    }
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The last Release resets the sample and returns it to its allocator, which
// may delete it (decommitted) and may drop its own last reference.
STDMETHODIMP_(ULONG) MediaSample::Release()
{
    // The sole holder (the common case: one filter at a time) drops its count
    // without a read-modify-write. The acquire load orders the earlier
    // holders' releases before the reset.
    ULONG before = refs_.load(std::memory_order_acquire);
    if (before == 1)
        refs_.store(0, std::memory_order_relaxed);
    else
        before = refs_.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 0) {
        // A release of a pooled sample: undo it, never pool the sample twice.
        refs_.fetch_add(1, std::memory_order_relaxed);
        assert(!"IMediaSample::Release on a sample without references");
        return 0;
    }
    if (before > 1) return before - 1;
    if constexpr (kCountSamples) CountReturn();
    Reset();
    owner_->ReturnSample(this);
    return 0;
}

// One holder at a time writes the counts, so a load and a store keep them
// exact; the allocator is alive while this sample is out.
[[gnu::always_inline]] inline void MediaSample::CountReturn()
{
    if (actual_ > 0) {
        samples_.store(samples_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        bytes_.store(bytes_.load(std::memory_order_relaxed) + actual_, std::memory_order_relaxed);
    }
    if (flags_ & AM_SAMPLE_TIMEVALID) owner_->NoteStart(start_);
}

[[gnu::always_inline]] inline void MediaSample::Reset()
{
    actual_ = size_;
    flags_ = 0;
    typeSpecificFlags_ = 0;
    streamId_ = AM_STREAM_MEDIA;
    start_ = stop_ = 0;
    mediaStart_ = mediaStop_ = 0;
    mediaTimeValid_ = false;
    if (type_) ReplaceType(nullptr);
}

void MediaSample::ReplaceType(AM_MEDIA_TYPE* type)
{
    if (type_ != type) DeleteTaskMediaType(type_);
    type_ = type;
    flags_ = type ? (flags_ | AM_SAMPLE_TYPECHANGED) : (flags_ & ~AM_SAMPLE_TYPECHANGED);
}

HRESULT MediaSample::SetFlag(DWORD bit, BOOL on)
{
    flags_ = on ? (flags_ | bit) : (flags_ & ~bit);
    return S_OK;
}

STDMETHODIMP MediaSample::GetPointer(BYTE** ppBuffer)
{
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = buffer_;
    return S_OK;
}

// A start without a stop reports stop = start + 1 with VFW_S_NO_STOP_TIME.
STDMETHODIMP MediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    if (!pTimeStart || !pTimeEnd) return E_POINTER;
    if (!(flags_ & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
    *pTimeStart = start_;
    if (!(flags_ & AM_SAMPLE_STOPVALID)) {
        *pTimeEnd = start_ + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pTimeEnd = stop_;
    return S_OK;
}

// No start clears both times; a start alone leaves the stop unset.
STDMETHODIMP MediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    flags_ &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    if (!pTimeStart) return S_OK;
    start_ = *pTimeStart;
    flags_ |= AM_SAMPLE_TIMEVALID;
    if (pTimeEnd) {
        stop_ = *pTimeEnd;
        flags_ |= AM_SAMPLE_STOPVALID;
    }
    return S_OK;
}

STDMETHODIMP MediaSample::SetActualDataLength(LONG lLen)
{
    if (lLen < 0) return E_INVALIDARG;
    if (lLen > size_) return VFW_E_BUFFER_OVERFLOW;
    actual_ = lLen;
    return S_OK;
}

STDMETHODIMP MediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType)
{
    if (!ppMediaType) return E_POINTER;
    *ppMediaType = nullptr;
    if (!type_) return S_FALSE;
    return CreateTaskMediaType(*type_, ppMediaType);
}

// A null type clears the sample's type.
STDMETHODIMP MediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType)
{
    if (pMediaType == type_) return S_OK;
    AM_MEDIA_TYPE* copy = nullptr;
    if (pMediaType) {
        HRESULT hr = CreateTaskMediaType(*pMediaType, &copy);
        if (FAILED(hr)) return hr;
    }
    ReplaceType(copy);
    return S_OK;
}

STDMETHODIMP MediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    if (!pTimeStart || !pTimeEnd) return E_POINTER;
    if (!mediaTimeValid_) return VFW_E_MEDIA_TIME_NOT_SET;
    *pTimeStart = mediaStart_;
    *pTimeEnd = mediaStop_;
    return S_OK;
}

// No start clears the media times; a start needs a stop.
STDMETHODIMP MediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    if (!pTimeStart) {
        mediaTimeValid_ = false;
        return S_OK;
    }
    if (!pTimeEnd) return E_POINTER;
    mediaStart_ = *pTimeStart;
    mediaStop_ = *pTimeEnd;
    mediaTimeValid_ = true;
    return S_OK;
}

void MediaSample::Properties(AM_SAMPLE2_PROPERTIES& p) const
{
    p.cbData = sizeof(p);
    p.dwTypeSpecificFlags = typeSpecificFlags_;
    p.dwSampleFlags = flags_;
    p.lActual = actual_;
    p.tStart = start_;
    p.tStop = stop_;
    p.dwStreamId = streamId_;
    p.pMediaType = type_; // the sample's own record, valid while it keeps that type
    p.pbBuffer = buffer_;
    p.cbBuffer = size_;
}

// Copies the first cbProperties bytes (at most the whole record); cbData
// says how many were written.
STDMETHODIMP MediaSample::GetProperties(DWORD cbProperties, BYTE* pbProperties)
{
    if (cbProperties == 0) return S_OK;
    if (!pbProperties) return E_POINTER;
    // The common case, the whole record into an aligned one: written in place
    // (a copy through a local stalls on the stores just made).
    if (cbProperties >= sizeof(AM_SAMPLE2_PROPERTIES) &&
        reinterpret_cast<uintptr_t>(pbProperties) % alignof(AM_SAMPLE2_PROPERTIES) == 0) {
        Properties(*reinterpret_cast<AM_SAMPLE2_PROPERTIES*>(pbProperties));
        return S_OK;
    }
    AM_SAMPLE2_PROPERTIES p{};
    Properties(p);
    p.cbData = std::min<DWORD>(cbProperties, sizeof(p));
    std::memcpy(pbProperties, &p, p.cbData);
    return S_OK;
}

HRESULT MediaSample::CheckProperties(const AM_SAMPLE2_PROPERTIES& p) const
{
    if (p.pbBuffer != buffer_ || p.cbBuffer != size_)
        return E_INVALIDARG; // the buffer is not the caller's to move
    if (p.lActual < 0) return E_INVALIDARG;
    if (p.lActual > size_) return VFW_E_BUFFER_OVERFLOW;
    if ((p.dwSampleFlags & AM_SAMPLE_STOPVALID) && !(p.dwSampleFlags & AM_SAMPLE_TIMEVALID))
        return E_INVALIDARG;
    if ((p.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && !p.pMediaType) return E_INVALIDARG;
    return S_OK;
}

// Sets the fields that lie wholly in the first cbProperties bytes; the others
// keep their values. All fields are checked before any is changed, so a
// refused call leaves the sample as it was.
STDMETHODIMP MediaSample::SetProperties(DWORD cbProperties, const BYTE* pbProperties)
{
    if (!pbProperties) return E_POINTER;
    if (cbProperties > sizeof(AM_SAMPLE2_PROPERTIES)) return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES p{};
    Properties(p);
    std::memcpy(&p, pbProperties, cbProperties);
    HRESULT hr = CheckProperties(p);
    if (FAILED(hr)) return hr;

    AM_MEDIA_TYPE* type = nullptr;
    if (p.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
        type = type_;
        if (p.pMediaType != type_) {
            hr = CreateTaskMediaType(*p.pMediaType, &type);
            if (FAILED(hr)) return hr;
        }
    }
    flags_ = p.dwSampleFlags;
    ReplaceType(type);
    typeSpecificFlags_ = p.dwTypeSpecificFlags;
    actual_ = p.lActual;
    start_ = p.tStart;
    stop_ = p.tStop;
    streamId_ = p.dwStreamId;
    return S_OK;
}

} // namespace platform::dshow

#ifndef PLATFORM_ALLOCATOR_UNCOUNTED // the benchmark's copy exports nothing
PLATFORM_API long PlatformSampleBufferCount()
{
    return platform::dshow::g_liveBuffers.load(std::memory_order_relaxed);
}
#endif
