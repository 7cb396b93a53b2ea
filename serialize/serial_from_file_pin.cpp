// SerialFromFileOutputPin: type offer, allocator sizing and the reader thread.
#include "serial_from_file_pin.h"

#include <cstddef>

#include <framework/com_ref.h>
#include <platform/kernel.h>

#include "serial_from_file_filter.h"

namespace serialize {
namespace {

using framework::ComRef;

// The stored sample flags that playback restores; the others describe the
// writer's sample (times, type change, preroll) and come from the group itself.
constexpr DWORD kRestoredFlags = AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_TIMEDISCONTINUITY;

void RestoreProperties(IMediaSample* sample, const GroupHead& head)
{
    // A buffer fresh from its allocator has no flags and no type-specific
    // flags: with nothing to restore there is nothing to change.
    if (!(head.sampleFlags & kRestoredFlags) && head.typeSpecificFlags == 0) return;
    ComRef<IMediaSample2> sample2;
    if (FAILED(sample->QueryInterface(IID_IMediaSample2, sample2.OutVoid())) || !sample2) return;
    AM_SAMPLE2_PROPERTIES props{};
    // The prefix up to the flags: the pointers and sizes stay the sample's own.
    constexpr DWORD kPrefix = offsetof(AM_SAMPLE2_PROPERTIES, lActual);
    if (FAILED(sample2->GetProperties(kPrefix, reinterpret_cast<BYTE*>(&props)))) return;
    props.dwSampleFlags |= head.sampleFlags & kRestoredFlags;
    props.dwTypeSpecificFlags = head.typeSpecificFlags;
    sample2->SetProperties(kPrefix, reinterpret_cast<const BYTE*>(&props));
}

}  // namespace

SerialFromFileOutputPin::SerialFromFileOutputPin(SerialFromFileFilter* filter, framework::CriticalSection* lock)
    : OutputPinBase(filter, lock, u"Output")
{
}

SerialFromFileOutputPin::~SerialFromFileOutputPin()
{
    // Only a filter released while it was still playing gets here with a
    // thread: release it from a buffer wait before joining it.
    if (thread_) {
        if (IMemAllocator* allocator = Allocator()) allocator->Decommit();
        StopReader();
    }
}

HRESULT SerialFromFileOutputPin::CheckFile(HANDLE file)
{
    source_.SetFile(file);
    storedType_.Clear();
    storedType_.Reset();
    HRESULT hr = reader_.CheckFile(storedType_, storedProps_);
    // A file that could not be read is not "not a stream file".
    if (hr != S_OK && source_.Error()) hr = HRESULT_FROM_WIN32(source_.Error());
    loaded_ = hr == S_OK;
    return hr;
}

HRESULT SerialFromFileOutputPin::TestType(const AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    return loaded_ && storedType_.Equals(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SerialFromFileOutputPin::ProposeType(int index, framework::MediaTypeRecord* mt)
{
    if (index != 0 || !loaded_) return VFW_S_NO_MORE_ITEMS;
    mt->AssignFrom(storedType_);
    return S_OK;
}

HRESULT SerialFromFileOutputPin::SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    *request = storedProps_;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT SerialFromFileOutputPin::Activate()
{
    const HRESULT hr = OutputPinBase::Activate();
    if (FAILED(hr) || !IsConnected() || thread_) return hr;
    stopping_.store(false, std::memory_order_relaxed);   // the thread's creation publishes it
    // A thread that cannot be made is not reported: the filter simply plays nothing.
    thread_ = CreateThread(nullptr, 0, &ReaderThread, this, 0, &threadId_);
    return hr;
}

HRESULT SerialFromFileOutputPin::Deactivate()
{
    // Decommit first: it fails the buffer wait the thread may be blocked in.
    const HRESULT hr = OutputPinBase::Deactivate();
    StopReader();
    return hr;
}

void SerialFromFileOutputPin::StopReader()
{
    stopping_.store(true, std::memory_order_release);
    if (!thread_) return;
    // A downstream filter that stops the graph from our own Send must not wait for itself.
    if (threadId_ != GetCurrentThreadId()) WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

DWORD SerialFromFileOutputPin::ReaderThread(LPVOID self)
{
    static_cast<SerialFromFileOutputPin*>(self)->Play();
    return 0;
}

void SerialFromFileOutputPin::Play()
{
    SendNewSegment(SegmentStart(), SegmentStop(), SegmentRate());
    source_.ClearError();
    {
        // The header again, for its allocator properties; its type is the connection's.
        framework::MediaTypeRecord header;
        reader_.Rewind(1);
        reader_.ReadTypeBody(header, storedProps_);
    }
    bool first = true;
    GroupHead head;
    // A read that failed is not the end of the file: what follows would be
    // read out of step, so playback ends there, and says so.
    auto readFailed = [this] {
        if (!source_.Error()) return false;
        Filter()->NotifyGraph(EC_ERRORABORT, HRESULT_FROM_WIN32(source_.Error()), 0);
        SendEndOfStream();
        return true;
    };
    if (readFailed()) return;
    for (;;) {
        if (stopping_.load(std::memory_order_acquire)) return;
        const GroupStep step = reader_.ReadGroupHead(head, storedProps_);
        if (readFailed()) return;
        switch (step) {
            case GroupStep::End: SendEndOfStream(); return;
            case GroupStep::Skipped: continue;
            case GroupStep::Body: break;
        }
        ComRef<IMediaSample> sample;
        const HRESULT hr = GetOutputBuffer(sample.Out(), nullptr, nullptr, 0);
        if (FAILED(hr) || !sample) {
            // A decommit is Stop at work; any other failure ends playback, and says so.
            if (hr == VFW_E_NOT_COMMITTED || stopping_.load(std::memory_order_acquire)) return;
            Filter()->NotifyGraph(EC_ERRORABORT, FAILED(hr) ? hr : E_UNEXPECTED, 0);
            SendEndOfStream();
            return;
        }
        const bool filled = FillSample(sample.get(), head);
        if (readFailed()) return;
        if (!filled) continue;
        if (first) sample->SetDiscontinuity(TRUE);
        first = false;
        Send(sample.get());   // a refusal downstream does not stop playback
    }
}

bool SerialFromFileOutputPin::FillSample(IMediaSample* sample, GroupHead& head)
{
    if (head.hasProperties) RestoreProperties(sample, head);
    if (head.hasType) sample->SetMediaType(&head.type);
    if (head.timed) sample->SetTime(&head.start, &head.stop);
    if (head.flags & 1) sample->SetSyncPoint(TRUE);
    if (head.flags & 2) sample->SetDiscontinuity(TRUE);
    BYTE* buffer = nullptr;
    if (FAILED(sample->GetPointer(&buffer))) buffer = nullptr;
    // Without a buffer the body is skipped like one that does not fit.
    LONG got = 0;
    if (!reader_.ReadBodyData(head, buffer, buffer ? sample->GetSize() : -1, &got)) return false;
    sample->SetActualDataLength(got);
    return true;
}

}  // namespace serialize
