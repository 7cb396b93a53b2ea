#include "dshow/memory_allocator.h"

#include "com/builtin_classes.h"
#include "dshow/media_sample.h"
#include "kernel/fault_hook.h"

#include <cassert>
#include <limits>
#include <new>
#include <unordered_set>

namespace platform::dshow {
namespace {

#ifndef PLATFORM_ALLOCATOR_UNCOUNTED // the benchmark's copy is made directly
// CoCreateInstance answers CLSID_MemoryAllocator from the built-in class table.
const com::BuiltinClassRegistrar kRegistrar(CLSID_MemoryAllocator, &MemoryAllocator::Create);
#endif

// The allocators alive, by address, so that the counters' reader knows its
// own without calling or reading an outside object: a private IID could be
// answered by anyone who finds it in the library, and a dynamic_cast reads
// type data through the object's vtable, undefined for an object that this
// compiler did not make. The lock guards the set alone and is never held with
// another (the reader lets it go before it takes lock_). Never destroyed:
// allocators may end during the process's exit.
struct LiveAllocators {
    std::mutex lock;
    std::unordered_set<const IMemAllocator*> set;
};

LiveAllocators& Live()
{
    static auto* live = new LiveAllocators;
    return *live;
}

int64_t RoundUp(int64_t n, int64_t align)
{
    return (n + align - 1) / align * align;
}

// The pool's word (see state_): top, flags and tag.
constexpr uint64_t kTopMask = 0xFFFFFFFFu;
constexpr uint64_t kCommitted = uint64_t(1) << 32;
constexpr uint64_t kWaiters = uint64_t(1) << 33;
constexpr uint64_t kOrphaned = uint64_t(1) << 34;
constexpr uint64_t kTagOne = uint64_t(1) << 35;

uint32_t Top(uint64_t state)
{
    return uint32_t(state & kTopMask);
}

// The word after a change: a new top and flags, the tag bumped.
uint64_t Next(uint64_t state, uint32_t top, uint64_t flags)
{
    return ((state & ~(kTagOne - 1)) + kTagOne) | flags | top;
}

} // namespace

HRESULT MemoryAllocator::Create(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* allocator = new (std::nothrow) MemoryAllocator;
    if (!allocator) return E_OUTOFMEMORY;
    try {
        std::lock_guard lock(Live().lock);
        Live().set.insert(allocator);
    } catch (const std::bad_alloc&) {
        delete allocator; // not in the set: its destructor finds nothing to take out
        return E_OUTOFMEMORY;
    }
    allocator->AddRef();
    HRESULT hr = allocator->QueryInterface(riid, ppv);
    allocator->Release();
    return hr;
}

// Runs on the thread of the final Release or of the last sample to come back
// after it; every live sample is in the pool by then.
MemoryAllocator::~MemoryAllocator()
{
    {
        std::lock_guard lock(Live().lock);
        Live().set.erase(this);
    }
    Slot* slots = slots_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < capacity_; ++i)
        delete slots[i].sample;
}

STDMETHODIMP MemoryAllocator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
        *ppv = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) MemoryAllocator::AddRef()
{
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

STDMETHODIMP_(ULONG) MemoryAllocator::Release()
{
    const ULONG before = refs_.fetch_sub(1, std::memory_order_acq_rel);
    assert(before != 0 && "IMemAllocator::Release without references");
    if (before == 1) Orphan();
    return before - 1;
}

// The last reference is gone: the pool goes now if every sample is in, else
// with the last one to come back. Once the word says orphaned no push
// succeeds, so the samples out are those alive and not on the stack as of
// that change; each comes back through lock_ and counts itself off.
void MemoryAllocator::Orphan()
{
    bool last;
    {
        std::lock_guard lock(lock_);
        const uint64_t state = state_.fetch_or(kOrphaned, std::memory_order_acq_rel);
        Slot* slots = slots_.load(std::memory_order_relaxed);
        uint32_t pooled = 0;
        for (uint32_t top = Top(state); top != 0; top = slots[top - 1].next.load(std::memory_order_relaxed))
            ++pooled;
        orphansOut_ = live_ - pooled;
        last = orphansOut_ == 0;
    }
    if (last) delete this;
}

STDMETHODIMP MemoryAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (!pRequest || !pActual) return E_POINTER;
    const ALLOCATOR_PROPERTIES request = *pRequest;
    std::lock_guard lock(lock_);
    if (state_.load(std::memory_order_relaxed) & kCommitted) return VFW_E_ALREADY_COMMITTED;
    if (live_ != 0) return VFW_E_BUFFERS_OUTSTANDING; // decommitted, not all back yet
    const LONG align = request.cbAlign;
    if (align <= 0 || (align & (align - 1)) != 0) return VFW_E_BADALIGN;
    if (request.cBuffers < 0 || request.cbBuffer < 0 || request.cbPrefix < 0) return E_INVALIDARG;
    const int64_t size = RoundUp(request.cbBuffer, align);
    if (size > std::numeric_limits<LONG>::max()) return E_INVALIDARG;
    props_ = {request.cBuffers, LONG(size), align, request.cbPrefix};
    *pActual = props_;
    return S_OK;
}

STDMETHODIMP MemoryAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps) return E_POINTER;
    std::lock_guard lock(lock_);
    *pProps = props_;
    return S_OK;
}

// Makes the slot array hold at least count slots. Only with no sample alive
// may the array change; the old one is kept (see slots_).
bool MemoryAllocator::ReserveSlots(uint32_t count)
{
    if (count <= capacity_) return true;
    assert(live_ == 0);
    try {
        arrays_.push_back(std::make_unique<Slot[]>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    capacity_ = count;
    slots_.store(arrays_.back().get(), std::memory_order_release);
    return true;
}

// Fills every empty slot below cBuffers with a new sample and links them into
// a stack whose top it sets. Samples still out from before a Decommit keep
// their slots: they rejoin the pool when they come back.
HRESULT MemoryAllocator::FillPool(uint32_t* top)
{
    *top = 0;
    const uint32_t count = uint32_t(props_.cBuffers);
    if (!ReserveSlots(count)) return E_OUTOFMEMORY;
    Slot* slots = slots_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i) {
        if (slots[i].sample) continue;
        MediaSample* sample = MediaSample::Create(this, i, props_.cbBuffer, props_.cbPrefix, props_.cbAlign);
        if (!sample) return E_OUTOFMEMORY;
        slots[i].sample = sample;
        slots[i].next.store(*top, std::memory_order_relaxed);
        *top = i + 1;
        ++live_;
    }
    return S_OK;
}

// Empties the slots of a stack taken off the pool, the samples into doomed to
// be deleted once the lock is gone (its room is reserved: no allocation).
void MemoryAllocator::TakeSlots(uint32_t top, std::vector<MediaSample*>& doomed)
{
    Slot* slots = slots_.load(std::memory_order_relaxed);
    for (; top != 0; top = slots[top - 1].next.load(std::memory_order_relaxed)) {
        doomed.push_back(slots[top - 1].sample);
        Retire(slots[top - 1].sample);
        slots[top - 1].sample = nullptr;
        --live_;
    }
}

void MemoryAllocator::Retire(MediaSample* sample)
{
    retiredSamples_ += sample->Delivered();
    retiredBytes_ += sample->DeliveredBytes();
}

STDMETHODIMP MemoryAllocator::Commit()
{
    std::vector<MediaSample*> doomed;
    HRESULT hr = S_OK;
    {
        std::lock_guard lock(lock_);
        const uint64_t state = state_.load(std::memory_order_relaxed);
        if (state & kCommitted) return S_OK;
        if (props_.cBuffers <= 0 || props_.cbBuffer <= 0) return VFW_E_SIZENOTSET;
        const int64_t each = int64_t(sizeof(MediaSample)) + RoundUp(props_.cbPrefix, props_.cbAlign) +
                             props_.cbBuffer + props_.cbAlign;
        if (props_.cBuffers > kMaxPoolBytes / each) return E_OUTOFMEMORY;
        try {
            spare_.reserve(size_t(props_.cBuffers)); // so that Decommit never allocates
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        uint32_t top = 0;
        hr = FillPool(&top);
        if (FAILED(hr)) {
            TakeSlots(top, spare_);
            doomed.swap(spare_);
        } else {
            // Decommitted, nobody else changes the word; the release store
            // publishes the new samples to the threads that pop them.
            state_.store(Next(state, top, kCommitted), std::memory_order_release);
        }
    }
    for (MediaSample* sample : doomed)
        delete sample;
    return hr;
}

STDMETHODIMP MemoryAllocator::Decommit()
{
    std::vector<MediaSample*> doomed;
    {
        std::lock_guard lock(lock_);
        uint64_t state = state_.load(std::memory_order_acquire);
        do {
            if (!(state & kCommitted)) return S_OK;
        } while (!state_.compare_exchange_weak(state, Next(state, 0, 0), std::memory_order_acq_rel,
                                               std::memory_order_acquire));
        TakeSlots(Top(state), spare_);
        doomed.swap(spare_);
        freed_.notify_all(); // every waiter in GetBuffer now fails
    }
    for (MediaSample* sample : doomed)
        delete sample;
    return S_OK;
}

// The fast paths are inlined into their one caller each: a sample's way out
// and back should be one function each, not three.
[[gnu::always_inline]] inline MemoryAllocator::Pop MemoryAllocator::TryPop(MediaSample** sample)
{
    uint64_t state = state_.load(std::memory_order_acquire);
    for (;;) {
        if (!(state & kCommitted)) return Pop::NotCommitted;
        const uint32_t top = Top(state);
        if (top == 0) return Pop::Empty;
        // The array and the link may be stale if the word changed meanwhile;
        // then the swap fails and the loop reads them again.
        Slot* slots = slots_.load(std::memory_order_acquire);
        const uint32_t next = slots[top - 1].next.load(std::memory_order_relaxed);
        if (state_.compare_exchange_weak(state, Next(state, next, state & (kCommitted | kWaiters)),
                                         std::memory_order_acquire, std::memory_order_acquire)) {
            *sample = slots[top - 1].sample;
            return Pop::Taken;
        }
    }
}

[[gnu::always_inline]] inline bool MemoryAllocator::TryPush(MediaSample* sample)
{
    Slot& slot = slots_.load(std::memory_order_acquire)[sample->Slot()];
    uint64_t state = state_.load(std::memory_order_relaxed);
    do {
        if ((state & (kCommitted | kOrphaned)) != kCommitted) return false;
        slot.next.store(Top(state), std::memory_order_relaxed);
    } while (!state_.compare_exchange_weak(state, Next(state, sample->Slot() + 1, kCommitted),
                                           std::memory_order_release, std::memory_order_relaxed));
    if (state & kWaiters) {
        std::lock_guard lock(lock_);
        freed_.notify_all(); // the flag is gone: each waiter looks again and sets it anew
    }
    return true;
}

HRESULT MemoryAllocator::WaitForReturn(bool& waited)
{
    std::unique_lock lock(lock_);
    uint64_t state = state_.load(std::memory_order_acquire);
    for (;;) {
        if (!(state & kCommitted)) return VFW_E_NOT_COMMITTED;
        if (Top(state) != 0) return S_OK;
        if (!(state & kWaiters)) {
            if (!state_.compare_exchange_weak(state, Next(state, 0, kCommitted | kWaiters),
                                              std::memory_order_acquire, std::memory_order_acquire))
                continue;
        }
        if constexpr (kCountSamples) {
            if (!waited) ++bufferWaits_;
        }
        waited = true;
        freed_.wait(lock);
        state = state_.load(std::memory_order_acquire);
    }
}

STDMETHODIMP MemoryAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                                        REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = nullptr;
    if (platform::fault::ShouldFail(PLATFORM_FAULT_GETBUFFER)) return E_OUTOFMEMORY;
    MediaSample* sample = nullptr;
    bool waited = false;
    for (;;) {
        const Pop pop = TryPop(&sample);
        if (pop == Pop::Taken) break;
        if (pop == Pop::NotCommitted) return VFW_E_NOT_COMMITTED; // tested again after every wake
        if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
        const HRESULT hr = WaitForReturn(waited);
        if (FAILED(hr)) return hr;
    }
    sample->HandOut();
    if (pStartTime) sample->SetTime(pStartTime, pEndTime);
    *ppBuffer = sample;
    return S_OK;
}

// Neither the sample nor the allocator is touched once the sample is pooled
// (a final Release may free both then), except under lock_ with waiters, who
// hold references. A sample that cannot be pushed comes back through lock_:
// it is freed when decommitted, and counted off an orphaned pool.
void MemoryAllocator::ReturnSample(MediaSample* sample)
{
    while (!TryPush(sample)) {
        std::unique_lock lock(lock_);
        const uint64_t state = state_.load(std::memory_order_acquire);
        // A Commit may have come between: then the sample joins the new pool.
        if ((state & kCommitted) && !(state & kOrphaned)) continue;
        MediaSample* doomed = nullptr;
        if (!(state & kCommitted)) {
            slots_.load(std::memory_order_relaxed)[sample->Slot()].sample = nullptr;
            Retire(sample);
            --live_;
            doomed = sample;
        } // else it stays in its slot, for the destructor
        const bool last = (state & kOrphaned) && --orphansOut_ == 0;
        lock.unlock();
        delete doomed;
        if (last) delete this;
        return;
    }
}

MemoryAllocator* MemoryAllocator::FromInterface(IMemAllocator* allocator)
{
    std::lock_guard lock(Live().lock);
    return Live().set.count(allocator) ? static_cast<MemoryAllocator*>(allocator) : nullptr;
}

// Under lock_ every sample alive sits in its slot and stays alive; samples
// that come back meanwhile count in one read or the next, never in both.
void MemoryAllocator::ReadStats(PLATFORM_ALLOCATOR_STATS& stats)
{
    std::lock_guard lock(lock_);
    stats.samples = retiredSamples_;
    stats.bytes = retiredBytes_;
    stats.buffersInUse = 0;
    Slot* slots = slots_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < capacity_; ++i) {
        if (const MediaSample* sample = slots[i].sample) {
            stats.samples += sample->Delivered();
            stats.bytes += sample->DeliveredBytes();
            stats.buffersInUse += sample->IsOut() ? 1 : 0;
        }
    }
    stats.buffersTotal = (state_.load(std::memory_order_relaxed) & kCommitted) ? props_.cBuffers : 0;
    stats.bufferWaits = bufferWaits_;
    stats.lastStartValid = lastStartValid_.load(std::memory_order_acquire) ? TRUE : FALSE;
    stats.lastStart = stats.lastStartValid ? lastStart_.load(std::memory_order_relaxed) : 0;
}

// Samples come back through their own last Release, never through this
// method, so it takes nothing back: a direct call would pool a sample that is
// still held, or pool one twice.
STDMETHODIMP MemoryAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    return pBuffer ? E_INVALIDARG : E_POINTER;
}

} // namespace platform::dshow
