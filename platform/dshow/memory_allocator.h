// MemoryAllocator: the platform's memory allocator (CLSID_MemoryAllocator),
// a pool of media samples of one size that connected pins share.
//
// Use: SetProperties (count, size, alignment, prefix) while decommitted and no
// sample is out; Commit makes the buffers; GetBuffer hands out a sample (it
// blocks until one is free, or fails with VFW_E_TIMEOUT under AM_GBF_NOWAIT);
// the sample's last Release brings it back; Decommit makes every GetBuffer,
// waiting or new, fail with VFW_E_NOT_COMMITTED and frees each buffer now or
// as it comes back. GetBuffer's other flags are accepted and change nothing.
// ReleaseBuffer takes nothing back (E_INVALIDARG): a sample returns through
// its own last Release, and a direct call could pool a held sample, or one
// twice. Every method is safe from any thread.
//
// Sizes: SetProperties reports cbBuffer rounded up to a multiple of cbAlign;
// cBuffers, cbAlign and cbPrefix are kept as asked. Each buffer's start (what
// GetPointer gives) is aligned on cbAlign with cbPrefix usable bytes before
// it. Commit refuses (E_OUTOFMEMORY) a pool above kMaxPoolBytes, so sizes read
// from a file cannot exhaust the machine.
//
// Life: a sample that is out holds a reference on its allocator, so the pool
// outlives its last user; the allocator's final Release (on whichever thread
// drops it, often the thread that releases the last sample) frees every buffer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <platform/dshow.h>
#include <vector>

namespace platform::dshow {

class MediaSample;

class MemoryAllocator final : public IMemAllocator {
public:
    static constexpr int64_t kMaxPoolBytes = int64_t(1) << 30;

    // The creation function of the COM class table (no aggregation).
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    // Takes back a sample whose last reference went (already reset); drops the
    // sample's reference on the allocator.
    void ReturnSample(MediaSample* sample);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IMemAllocator
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                           DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

private:
    MemoryAllocator() = default;
    ~MemoryAllocator();
    [[nodiscard]] HRESULT FillPool();                        // called with lock_ held
    void DropFreeSamples(std::vector<MediaSample*>& doomed); // called with lock_ held

    std::atomic<ULONG> refs_{0};

    // lock_ guards the pool: the fields below. GetBuffer waits on freed_ under
    // it; ReturnSample and Decommit signal freed_. It is the innermost lock of
    // the DirectShow objects: nothing is called with it held but memory
    // allocation, and samples are reset and deleted outside it.
    std::mutex lock_;
    std::condition_variable freed_;
    ALLOCATOR_PROPERTIES props_{};
    bool committed_ = false;
    int waiters_ = 0;                   // threads blocked in GetBuffer
    std::vector<MediaSample*> samples_; // every live sample, pooled or out
    std::vector<MediaSample*> free_;    // the pooled ones, last returned on top
};

} // namespace platform::dshow
