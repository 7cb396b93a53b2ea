// BenchSourceFilter and its pin: settings, type, allocator and the sending thread.
#include "bench_source.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <framework/com_ref.h>
#include <platform/kernel.h>
#include <platform/registry.h>

namespace benchfilters {
namespace {

// A null subtype in the registration stands for any subtype.
const REGPINTYPES kStreamType = {&MEDIATYPE_Stream, &GUID_NULL};
// Not const, because the name field of REGFILTERPINS is a pointer to writable characters.
WCHAR kOutputName[] = u"Output";
const REGFILTERPINS kPins[] = {
    {kOutputName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kStreamType},
};

// Four buffers: enough that the source fills one while downstream holds another.
constexpr LONG kBuffers = 4;

}  // namespace

// This merit keeps intelligent connect from choosing the source by itself; an application has to
// add it by its class id.
const framework::FilterSetup BenchSourceFilter::kSetup = {&CLSID_BenchSource, u"Bench Source", MERIT_DO_NOT_USE, 1,
                                                          kPins};

// --- The pin -------------------------------------------------------------------

BenchSourcePin::BenchSourcePin(BenchSourceFilter* filter, framework::CriticalSection* lock)
    : OutputPinBase(filter, lock, u"Output"), filter_(filter)
{
}

// The allocator is decommitted first because the thread may be blocked waiting for a free buffer,
// and StopThread would then wait for it forever.
BenchSourcePin::~BenchSourcePin()
{
    // Only a filter released while it was still sending gets here with a thread.
    if (thread_) {
        if (IMemAllocator* allocator = Allocator()) allocator->Decommit();
        StopThread();
    }
}

// Only the major type is compared; subtype, format and sample size are not looked at.
HRESULT BenchSourcePin::TestType(const AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    return mt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Offers a single type, at index 0. Its fixed sample size is the configured one, which SendAll
// keeps to by giving each sample exactly that length.
HRESULT BenchSourcePin::ProposeType(int index, framework::MediaTypeRecord* mt)
{
    if (index != 0) return VFW_S_NO_MORE_ITEMS;
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Stream;
    type.bFixedSizeSamples = TRUE;
    type.formattype = FORMAT_None;
    type.lSampleSize = ULONG(filter_->size());
    mt->AssignFrom(type);
    return S_OK;
}

// Raises the request where it is too small and never lowers it: 1 buffer of 512 bytes becomes 4 of
// 4096 with the default size. The allocator may grant something else, so the result counts as
// success only if one buffer holds a whole sample.
HRESULT BenchSourcePin::SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = std::max(request->cBuffers, kBuffers);
    request->cbBuffer = std::max(request->cbBuffer, filter_->size());
    request->cbAlign = std::max<LONG>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer >= filter_->size() ? S_OK : E_FAIL;
}

HRESULT BenchSourcePin::Activate()
{
    const HRESULT hr = OutputPinBase::Activate();
    // An unconnected pin is no error and simply gets no thread. A thread that already exists is
    // kept, so a repeated call cannot start a second sender.
    if (FAILED(hr) || !IsConnected() || thread_) return hr;
    stopping_.store(false, std::memory_order_relaxed);   // the thread's creation publishes it
    thread_ = CreateThread(nullptr, 0, &SendThread, this, 0, &threadId_);
    return thread_ ? hr : E_OUTOFMEMORY;
}

// The base class goes first: a sender waiting in GetOutputBuffer wakes only when the allocator is
// decommitted, and StopThread waits for that sender.
HRESULT BenchSourcePin::Deactivate()
{
    const HRESULT hr = OutputPinBase::Deactivate();
    StopThread();
    return hr;
}

// Can be called without a thread. Clearing the handle at the end is what lets a later Activate
// start a new one.
void BenchSourcePin::StopThread()
{
    stopping_.store(true, std::memory_order_release);
    if (!thread_) return;
    // A downstream filter that stops the graph from our own Send must not wait for itself.
    if (threadId_ != GetCurrentThreadId()) WaitForSingleObject(thread_, INFINITE);
    // Closing the handle does not end the thread; when the wait was skipped, SendAll still returns
    // by itself once it sees the flag.
    CloseHandle(thread_);
    thread_ = nullptr;
}

// The thread gets a plain pointer and holds no reference to the filter, which is why the
// destructor has to deal with a running thread.
DWORD BenchSourcePin::SendThread(LPVOID self)
{
    static_cast<BenchSourcePin*>(self)->SendAll();
    return 0;
}

// Sends the segment, the samples and then the end of stream. Every early return leaves out the end
// of stream, so downstream sees it only after a complete run. With 0 samples it follows the
// segment directly.
void BenchSourcePin::SendAll()
{
    SendNewSegment(0, INT64_MAX, 1.0);
    const LONG size = filter_->size();
    for (DWORD i = 0; i < filter_->samples(); ++i) {
        if (stopping_.load(std::memory_order_acquire)) return;
        framework::ComRef<IMediaSample> sample;
        // Fails once Stop decommits the allocator.
        if (FAILED(GetOutputBuffer(sample.Out(), nullptr, nullptr, 0)) || !sample) return;
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data || sample->GetSize() < size) return;
        // Buffers are recognised by address, so a pool of 4 is filled 4 times however many samples
        // are sent. A downstream filter that writes into a buffer changes what later samples
        // carry.
        if (std::find(filled_.begin(), filled_.end(), data) == filled_.end()) {
            std::memset(data, filter_->fill(), size_t(size));
            filled_.push_back(data);
        }
        // Set each time because the buffer may be larger than the sample, if downstream asked for
        // more.
        sample->SetActualDataLength(size);
        if (i == 0) sample->SetDiscontinuity(TRUE);
        // A refusal downstream ends the run: the count then tells the application.
        if (Send(sample.get()) != S_OK) return;
    }
    SendEndOfStream();
}

// --- The filter ----------------------------------------------------------------

BenchSourceFilter::BenchSourceFilter(IUnknown* outer) : FilterBase(outer, &lock_, CLSID_BenchSource)
{
    ReadSettings();
    // A failed allocation leaves a null pin here, since a constructor has no result to return;
    // Create checks for it.
    output_ = new (std::nothrow) BenchSourcePin(this, &lock_);
}

BenchSourceFilter::~BenchSourceFilter() { delete output_; }

// Writes hr only on failure, so the caller must set it beforehand. If the pin or its name is
// missing, the filter is still returned along with the error, and the caller has to dispose of it.
framework::ComObjectBase* BenchSourceFilter::Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) BenchSourceFilter(outer);
    if (filter && (!filter->output_ || !filter->output_->Name())) *hr = E_OUTOFMEMORY;
    return filter;
}

// Without the key, all defaults stay. Size is clamped while still unsigned: 0 becomes 1, and
// 0xFFFFFFFF becomes 1073741824 instead of turning into -1.
void BenchSourceFilter::ReadSettings()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSourceSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    // Stores a value only if it was read and is a DWORD; otherwise the default in the caller's
    // variable remains.
    auto read = [key](const WCHAR* name, DWORD& value) {
        DWORD type = 0, got = 0, length = sizeof(got);
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&got), &length) == ERROR_SUCCESS &&
            type == REG_DWORD)
            value = got;
    };
    DWORD samples = samples_, size = DWORD(size_), fill = fill_;
    read(u"Samples", samples);
    read(u"Size", size);
    read(u"Fill", fill);
    RegCloseKey(key);
    samples_ = samples;
    // At least one byte, and no size an allocator's signed fields cannot hold.
    size_ = LONG(std::clamp<DWORD>(size, 1, 1u << 30));
    // Only the low byte counts: 0x1FF fills with 0xFF.
    fill_ = BYTE(fill);
}

}  // namespace benchfilters
