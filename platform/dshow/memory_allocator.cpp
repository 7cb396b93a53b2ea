#include "dshow/memory_allocator.h"

#include "com/builtin_classes.h"
#include "dshow/media_sample.h"
#include "kernel/fault_hook.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <new>

namespace platform::dshow {
namespace {

// CoCreateInstance answers CLSID_MemoryAllocator from the built-in class table.
const com::BuiltinClassRegistrar kRegistrar(CLSID_MemoryAllocator, &MemoryAllocator::Create);

int64_t RoundUp(int64_t n, int64_t align)
{
    return (n + align - 1) / align * align;
}

} // namespace

HRESULT MemoryAllocator::Create(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* allocator = new (std::nothrow) MemoryAllocator;
    if (!allocator) return E_OUTOFMEMORY;
    allocator->AddRef();
    HRESULT hr = allocator->QueryInterface(riid, ppv);
    allocator->Release();
    return hr;
}

// Runs on the thread of the final Release; no sample is out by then (each
// holds a reference), so every sample is in the pool.
MemoryAllocator::~MemoryAllocator()
{
    assert(samples_.size() == free_.size());
    for (MediaSample* sample : samples_)
        delete sample;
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
    if (before == 1) delete this;
    return before - 1;
}

STDMETHODIMP MemoryAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (!pRequest || !pActual) return E_POINTER;
    const ALLOCATOR_PROPERTIES request = *pRequest;
    std::lock_guard lock(lock_);
    if (committed_) return VFW_E_ALREADY_COMMITTED;
    if (!samples_.empty()) return VFW_E_BUFFERS_OUTSTANDING; // decommitted, not all back yet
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

// Tops the pool up to cBuffers samples. Samples still out from before a
// Decommit count: they rejoin the pool when they come back.
HRESULT MemoryAllocator::FillPool()
{
    const size_t count = size_t(props_.cBuffers);
    try {
        samples_.reserve(count);
        free_.reserve(count); // so that ReturnSample never allocates
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    while (samples_.size() < count) {
        MediaSample* sample = MediaSample::Create(this, props_.cbBuffer, props_.cbPrefix, props_.cbAlign);
        if (!sample) return E_OUTOFMEMORY;
        samples_.push_back(sample);
        free_.push_back(sample);
    }
    return S_OK;
}

// Moves the pooled samples into doomed, to be deleted once the lock is gone.
void MemoryAllocator::DropFreeSamples(std::vector<MediaSample*>& doomed)
{
    doomed.swap(free_);
    std::sort(doomed.begin(), doomed.end());
    std::erase_if(samples_,
                  [&](MediaSample* s) { return std::binary_search(doomed.begin(), doomed.end(), s); });
}

STDMETHODIMP MemoryAllocator::Commit()
{
    std::vector<MediaSample*> doomed;
    HRESULT hr = S_OK;
    {
        std::lock_guard lock(lock_);
        if (committed_) return S_OK;
        if (props_.cBuffers <= 0 || props_.cbBuffer <= 0) return VFW_E_SIZENOTSET;
        const int64_t each = int64_t(sizeof(MediaSample)) + RoundUp(props_.cbPrefix, props_.cbAlign) +
                             props_.cbBuffer + props_.cbAlign;
        if (props_.cBuffers > kMaxPoolBytes / each) return E_OUTOFMEMORY;
        committed_ = true;
        hr = FillPool();
        if (FAILED(hr)) {
            committed_ = false;
            DropFreeSamples(doomed);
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
        if (!committed_) return S_OK;
        committed_ = false;
        DropFreeSamples(doomed);
        freed_.notify_all(); // every waiter in GetBuffer now fails
    }
    for (MediaSample* sample : doomed)
        delete sample;
    return S_OK;
}

STDMETHODIMP MemoryAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                                        REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = nullptr;
    if (platform::fault::ShouldFail(PLATFORM_FAULT_GETBUFFER)) return E_OUTOFMEMORY;
    MediaSample* sample;
    {
        std::unique_lock lock(lock_);
        for (;;) {
            if (!committed_) return VFW_E_NOT_COMMITTED; // tested again after every wake
            if (!free_.empty()) break;
            if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
            ++waiters_;
            freed_.wait(lock);
            --waiters_;
        }
        sample = free_.back();
        free_.pop_back();
        sample->HandOut();
    }
    AddRef(); // the sample's reference on its pool, dropped in ReturnSample
    if (pStartTime) sample->SetTime(pStartTime, pEndTime);
    *ppBuffer = sample;
    return S_OK;
}

void MemoryAllocator::ReturnSample(MediaSample* sample)
{
    bool pooled = true;
    {
        std::lock_guard lock(lock_);
        if (committed_) {
            free_.push_back(sample);
            if (waiters_ > 0) freed_.notify_one();
        } else {
            std::erase(samples_, sample);
            pooled = false;
        }
    }
    if (!pooled) delete sample;
    Release(); // may be the last reference: then the pool goes with it
}

// Samples come back through their own last Release, never through this
// method, so it takes nothing back: a direct call would pool a sample that is
// still held, or pool one twice.
STDMETHODIMP MemoryAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    return pBuffer ? E_INVALIDARG : E_POINTER;
}

} // namespace platform::dshow
