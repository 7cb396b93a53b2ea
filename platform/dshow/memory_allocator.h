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
// Life: the pool outlives its last user and its last sample. Samples hold no
// counted reference (that would cost two atomic operations a sample): the
// final Release frees every buffer when all samples are in, else it marks the
// pool orphaned, the samples out come back through the lock, and the last of
// them frees the pool, on its thread.
//
// Hand-out and return: the pooled samples form a lock-free stack of slot
// indices in one atomic word that also holds the committed and waiters flags,
// so GetBuffer and a sample's return cost one compare-and-swap each and no
// lock. The mutex serves only the slow paths: Commit, Decommit, a GetBuffer
// that waits for an empty pool, and a sample that comes back decommitted.
//
// Counters (PlatformGetAllocatorStats): each sample counts itself, with a
// relaxed load and store and no read-modify-write, since only its holder
// writes them (the pool's acquire and release order one holder after the
// next); a deleted sample's counts move into the allocator under lock_. The
// samples out are those whose reference count is not 0; the last start time
// is one relaxed store a timed sample; waits are counted on the slow path.
// The reader takes lock_ and sums the samples in their slots.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <platform/connection_stats.h>
#include <platform/dshow.h>
#include <vector>

namespace platform::dshow {

class MediaSample;

// The counters are always kept; only the benchmark's second build of the
// allocator leaves them out, to show what they cost.
#ifdef PLATFORM_ALLOCATOR_UNCOUNTED
inline constexpr bool kCountSamples = false;
#else
inline constexpr bool kCountSamples = true;
#endif

class MemoryAllocator final : public IMemAllocator {
public:
    static constexpr int64_t kMaxPoolBytes = int64_t(1) << 30;

    // The creation function of the COM class table (no aggregation).
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    // Takes back a sample whose last reference went (already reset); frees
    // the pool when the sample was the last one out of an orphaned pool.
    void ReturnSample(MediaSample* sample);
    // Notes the start time of a sample coming back with one (its holder calls).
    void NoteStart(REFERENCE_TIME start)
    {
        lastStart_.store(start, std::memory_order_relaxed);
        if (!lastStartValid_.load(std::memory_order_relaxed))
            lastStartValid_.store(true, std::memory_order_release); // after the time it vouches for
    }

    // The platform's own allocator behind allocator, or null: the address is
    // looked up among the allocators alive, nothing of the object is read.
    static MemoryAllocator* FromInterface(IMemAllocator* allocator);
    // Fills every counter but cbSize.
    void ReadStats(PLATFORM_ALLOCATOR_STATS& stats);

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
    // One place for a sample. next links the pooled ones (slot index + 1, 0
    // ends the stack); sample is set and cleared under lock_ while the slot is
    // off the stack, and read by the thread that popped it.
    struct Slot {
        std::atomic<uint32_t> next{0};
        MediaSample* sample = nullptr;
    };

    MemoryAllocator() = default;
    ~MemoryAllocator();

    // The fast paths. TryPop takes the top of the stack; TryPush puts a
    // sample back, false when decommitted (the caller then frees it).
    enum class Pop { Taken, Empty, NotCommitted };
    Pop TryPop(MediaSample** sample);
    bool TryPush(MediaSample* sample); // false too once orphaned
    // Blocks until the pool has a sample (S_OK) or is decommitted; counts the
    // GetBuffer call as one that waited on its first wait (waited says so).
    HRESULT WaitForReturn(bool& waited);
    void Orphan();

    [[nodiscard]] HRESULT FillPool(uint32_t* top); // called with lock_ held
    [[nodiscard]] bool ReserveSlots(uint32_t count); // called with lock_ held
    void TakeSlots(uint32_t top, std::vector<MediaSample*>& doomed); // called with lock_ held
    void Retire(MediaSample* sample); // keeps a doomed sample's counts; called with lock_ held

    std::atomic<ULONG> refs_{0};

    // The pool's word: top of the free stack (slot index + 1) in the low 32
    // bits, then the committed, waiters and orphaned flags, then a tag that
    // every change bumps, so that a stale compare-and-swap fails (no ABA). Pushes clear the
    // waiters flag and wake the waiters under lock_; a waiter sets it under
    // lock_, so no wake-up is lost.
    std::atomic<uint64_t> state_{0};
    // The slot array in use. It changes only in Commit with no sample alive;
    // earlier arrays stay in arrays_ until the allocator goes, since a stale
    // TryPop may still read a link from one (its swap then fails).
    std::atomic<Slot*> slots_{nullptr};
    // The last timed sample's start, and whether there has been one; on a
    // line of their own, so that the threads that return samples do not take
    // the pool's word away from those that pop.
    alignas(64) std::atomic<REFERENCE_TIME> lastStart_{0};
    std::atomic<bool> lastStartValid_{false};

    // lock_ guards the fields below and the Slot::sample fields. GetBuffer
    // waits on freed_ under it; TryPush (seeing the waiters flag) and Decommit
    // signal freed_. It is the innermost lock of the DirectShow objects:
    // nothing is called with it held but memory allocation, and samples are
    // reset and deleted outside it.
    std::mutex lock_;
    std::condition_variable freed_;
    ALLOCATOR_PROPERTIES props_{};
    uint32_t capacity_ = 0;                       // slots in the current array
    uint32_t live_ = 0;                           // samples alive, pooled or out
    uint32_t orphansOut_ = 0;                     // once orphaned: samples still out
    std::vector<std::unique_ptr<Slot[]>> arrays_; // every slot array, the current last
    std::vector<MediaSample*> spare_;             // empty, with room for every sample
    LONGLONG retiredSamples_ = 0, retiredBytes_ = 0; // the counts of deleted samples
    LONGLONG bufferWaits_ = 0;                    // GetBuffer calls that waited
};

} // namespace platform::dshow
