// MediaSample: one buffer of the memory allocator's pool with the properties
// that travel with it (IMediaSample, IMediaSample2).
//
// Samples are made by MemoryAllocator::Commit and live in its pool. GetBuffer
// hands one out with a count of 1; the holder and whoever it passes the sample
// to AddRef and Release it, from any thread. When the last reference goes the
// sample is reset to its fresh state (no times, no flags, no media type,
// actual length = size) and goes back to its allocator (ReturnSample), which
// either pools it again or, once decommitted, deletes it.
//
// Counting: AddRef and Release are atomic and lock-free (increments relaxed,
// the decrement acquire-release so that the holder's writes happen before the
// pool reuses the buffer); a sole holder's are a plain load and store. Everything else in a sample belongs to whoever holds
// it: a sample is used by one thread at a time, as DirectShow passes it along.
#pragma once

#include <atomic>
#include <cstdint>
#include <platform/dshow.h>

namespace platform::dshow {

class MemoryAllocator;

class MediaSample final : public IMediaSample2 {
public:
    // A sample of owner's pool, in its place slot, with a buffer of size bytes
    // whose start is aligned on align (a power of two) and preceded by prefix
    // bytes that the holder may use. Null when out of memory.
    static MediaSample* Create(MemoryAllocator* owner, uint32_t slot, LONG size, LONG prefix, LONG align);
    ~MediaSample();
    MediaSample(const MediaSample&) = delete;
    MediaSample& operator=(const MediaSample&) = delete;

    // Called by the allocator when it hands the sample out (it took the sample
    // off its pool with acquire order, so this store follows the last Release).
    void HandOut() { refs_.store(1, std::memory_order_relaxed); }
    // The sample's place in its allocator's pool.
    uint32_t Slot() const { return slot_; }
    // Its counters (any thread): samples that came back with data, their
    // bytes, and whether it is out now.
    LONGLONG Delivered() const { return samples_.load(std::memory_order_relaxed); }
    LONGLONG DeliveredBytes() const { return bytes_.load(std::memory_order_relaxed); }
    bool IsOut() const { return refs_.load(std::memory_order_relaxed) != 0; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IMediaSample
    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(LONG) GetSize() override { return size_; }
    STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP IsSyncPoint() override { return Flag(AM_SAMPLE_SPLICEPOINT); }
    STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override
    {
        return SetFlag(AM_SAMPLE_SPLICEPOINT, bIsSyncPoint);
    }
    STDMETHODIMP IsPreroll() override { return Flag(AM_SAMPLE_PREROLL); }
    STDMETHODIMP SetPreroll(BOOL bIsPreroll) override { return SetFlag(AM_SAMPLE_PREROLL, bIsPreroll); }
    STDMETHODIMP_(LONG) GetActualDataLength() override { return actual_; }
    STDMETHODIMP SetActualDataLength(LONG lLen) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    STDMETHODIMP IsDiscontinuity() override { return Flag(AM_SAMPLE_DATADISCONTINUITY); }
    STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override
    {
        return SetFlag(AM_SAMPLE_DATADISCONTINUITY, bDiscontinuity);
    }
    STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

    // IMediaSample2
    STDMETHODIMP GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
    STDMETHODIMP SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;

private:
    MediaSample(MemoryAllocator* owner, uint32_t slot, BYTE* block, BYTE* buffer, LONG size);
    void CountReturn(); // the holder's last Release, before Reset
    void Reset();
    void Properties(AM_SAMPLE2_PROPERTIES& p) const; // every field
    [[nodiscard]] HRESULT CheckProperties(const AM_SAMPLE2_PROPERTIES& p) const;
    HRESULT Flag(DWORD bit) const { return (flags_ & bit) ? S_OK : S_FALSE; }
    HRESULT SetFlag(DWORD bit, BOOL on);
    void ReplaceType(AM_MEDIA_TYPE* type);

    // The sample's pool. Plain pointer: an allocator stays until its last
    // sample is back (see MemoryAllocator), and owns the sample while pooled.
    MemoryAllocator* const owner_;
    const uint32_t slot_;
    std::atomic<ULONG> refs_{0};
    BYTE* const block_; // the allocation; buffer_ lies inside it after the prefix
    BYTE* const buffer_;
    const LONG size_;
    // Written by the holder alone (a load and a store), read by the counters' reader.
    std::atomic<LONGLONG> samples_{0}, bytes_{0};

    // The holder's fields.
    LONG actual_;
    DWORD flags_ = 0; // AM_SAMPLE_* bits; AM_SAMPLE_TYPECHANGED mirrors type_
    DWORD typeSpecificFlags_ = 0;
    DWORD streamId_ = AM_STREAM_MEDIA;
    REFERENCE_TIME start_ = 0, stop_ = 0;
    LONGLONG mediaStart_ = 0, mediaStop_ = 0;
    bool mediaTimeValid_ = false;
    AM_MEDIA_TYPE* type_ = nullptr; // task-memory copy, owned
};

} // namespace platform::dshow
