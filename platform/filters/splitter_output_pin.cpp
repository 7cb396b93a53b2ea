/*
 * Turns one stream's queued packets into media samples and sends them downstream on a thread of
 * its own. StartDelivery readies the queue and starts DeliveryLoop, which pops items and passes
 * each packet to Deliver until the end mark, an abort or a refusal. To stop a run early, the queue
 * has to be aborted before JoinDelivery, because the thread may be asleep in Pop. The seeking
 * methods keep no position here: they ask the filter, and accept media time and rate 1.0 only.
 */
#include "splitter_output_pin.h"

#include "media_splitter.h"

#include <algorithm>
#include <cstring>
#include <framework/com_ref.h>
#include <system_error>

namespace stockfilters {
namespace {

using framework::ComRef;
using framework::MediaTypeRecord;

// Buffers for one stream. A compressed picture stays below three bytes a
// pixel; audio packets of every codec here stay far below 256 KB.
ALLOCATOR_PROPERTIES BuffersFor(const AVCodecParameters& codec)
{
    if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
        // Widened to 64 bits before multiplying, so large dimensions do not overflow; the floor of
        // 16 covers a missing size. 640x480 gives 921600 + 65536 = 987136 bytes, while 176x144
        // gives 141568, which is raised to 262144.
        int64_t picture = int64_t(std::max(codec.width, 16)) * std::max(codec.height, 16) * 3;
        return {4, LONG(std::clamp<int64_t>(picture + 65536, 256 * 1024, 64 * 1024 * 1024)), 1, 0};
    }
    return {8, 256 * 1024, 1, 0};
}

const DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                            AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                            AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

bool IsMediaTime(const GUID* format)
{
    return format && *format == TIME_FORMAT_MEDIA_TIME;
}

} // namespace

SplitterOutputPin::SplitterOutputPin(MediaSplitter* filter, framework::CriticalSection* lock,
                                     const WCHAR* name, int stream, const AVCodecParameters& codec,
                                     MediaTypeRecord& type)
    : OutputPinBase(filter, lock, name), filter_(filter), stream_(stream), wanted_(BuffersFor(codec))
{
    // Take the block over: the record's copy would be a second allocation.
    std::memcpy(static_cast<AM_MEDIA_TYPE*>(&type_), static_cast<AM_MEDIA_TYPE*>(&type),
                sizeof(AM_MEDIA_TYPE));
    // type_ now owns the format block, so the source must let go of it; otherwise both records
    // would free the same memory.
    type.cbFormat = 0;
    type.pbFormat = nullptr;
    type.pUnk = nullptr;
}

SplitterOutputPin::~SplitterOutputPin()
{
    // Abort wakes a thread waiting in Pop, without which the join could hang. The join must come
    // before the members go, since the thread uses them and destroying a joinable std::thread
    // terminates the process.
    queue_.Abort();
    JoinDelivery();
}

HRESULT SplitterOutputPin::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMediaSeeking) return ReturnInterface(static_cast<IMediaSeeking*>(this), ppv);
    return OutputPinBase::InnerQueryInterface(riid, ppv);
}

HRESULT SplitterOutputPin::TestType(const AM_MEDIA_TYPE* mt)
{
    return mt && type_.Equals(*mt) ? S_OK : S_FALSE;
}

HRESULT SplitterOutputPin::ProposeType(int index, MediaTypeRecord* mt)
{
    // The stream has a single type, so only index 0 yields one.
    if (index != 0) return VFW_S_NO_MORE_ITEMS;
    mt->AssignFrom(type_);
    return S_OK;
}

HRESULT SplitterOutputPin::SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request) return E_POINTER;
    // The downstream request is only ever raised, so a larger buffer or count it asked for is
    // kept.
    request->cBuffers = std::max(request->cBuffers, wanted_.cBuffers);
    request->cbBuffer = std::max(request->cbBuffer, wanted_.cbBuffer);
    request->cbAlign = std::max<LONG>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may grant something other than what was asked. The size is essential, as
    // packets are not split, but fewer buffers only reduce the read-ahead, so one is enough.
    return actual.cbBuffer >= wanted_.cbBuffer && actual.cBuffers >= 1 ? S_OK : VFW_E_SIZENOTSET;
}

HRESULT SplitterOutputPin::StartDelivery(const Segment& segment)
{
    // Clears the aborted or closed state of the previous run; without this the new thread's first
    // Pop could fail at once. It must precede the thread's start, as must the two resets below,
    // which the thread also touches.
    queue_.Reset();
    discontinuity_ = true;
    lastSent_.store(0, std::memory_order_relaxed);
    try {
        thread_ = std::thread([this, segment] { DeliveryLoop(segment); });
    } catch (const std::system_error&) {
        // The exception is turned into a result here so that it does not reach callers that expect
        // an HRESULT.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void SplitterOutputPin::JoinDelivery()
{
    // Does nothing when no thread was started or it has already been joined, so repeated calls are
    // harmless.
    if (thread_.joinable()) thread_.join();
}

void SplitterOutputPin::DeliveryLoop(Segment segment)
{
    // The filters downstream run on this thread and may create COM objects.
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    SendNewSegment(segment.start, segment.stop, segment.rate);
    StreamItem item;
    // An abort ends the loop without an end-of-stream; only the end mark sends one from here.
    while (queue_.Pop(item)) {
        if (!item.packet) {
            SendEndOfStream();
            break;
        }
        if (Deliver(item) != S_OK) {
            queue_.Close(); // downstream takes no more: the reader must not wait for us
            break;
        }
    }
    // Only a successful initialisation, S_FALSE included, may be balanced by CoUninitialize.
    if (SUCCEEDED(com)) CoUninitialize();
}

HRESULT SplitterOutputPin::Deliver(const StreamItem& item)
{
    ComRef<IMediaSample> sample;
    HRESULT hr = GetOutputBuffer(sample.Out(), nullptr, nullptr, 0);
    if (FAILED(hr)) {
        // Decommitted is Stop at work; any other failure is ours to report, or the graph never ends.
        if (hr != VFW_E_NOT_COMMITTED) {
            Filter()->NotifyGraph(EC_ERRORABORT, hr, 0);
            SendEndOfStream();
        }
        return hr;
    }
    BYTE* data = nullptr;
    hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    // Returning S_OK keeps the loop running after a dropped packet, and the flag stays set until a
    // later sample carries it.
    if (item.packet->size > sample->GetSize()) {
        discontinuity_ = true; // dropped whole rather than cut
        return S_OK;
    }
    std::memcpy(data, item.packet->data, size_t(item.packet->size));
    sample->SetActualDataLength(item.packet->size);
    REFERENCE_TIME start = item.start, stop = item.stop;
    // Null pointers mark the sample as untimed, so that no times from an earlier use of the buffer
    // remain on it.
    sample->SetTime(item.hasTime ? &start : nullptr, item.hasStop ? &stop : nullptr);
    sample->SetSyncPoint(item.syncPoint);
    sample->SetPreroll(item.preroll);
    sample->SetDiscontinuity(discontinuity_);
    discontinuity_ = false;
    hr = Send(sample.get());
    // Stored once Send has returned, whatever its result. An untimed sample leaves the previous
    // value, so progress does not fall back to 0. Relaxed order is enough because no other data is
    // published through this value.
    if (item.hasTime) lastSent_.store(start, std::memory_order_relaxed);
    return hr;
}

// IMediaSeeking: every pin seeks the whole file.

HRESULT SplitterOutputPin::GetCapabilities(DWORD* capabilities)
{
    if (!capabilities) return E_POINTER;
    *capabilities = kCapabilities;
    return S_OK;
}

HRESULT SplitterOutputPin::CheckCapabilities(DWORD* capabilities)
{
    if (!capabilities) return E_POINTER;
    // The request is kept because the mask overwrites it. Asking for absolute seeking plus
    // backward playback leaves only absolute seeking and returns S_FALSE; if nothing asked for is
    // left the result is E_FAIL, and asking for nothing gives S_OK.
    DWORD asked = *capabilities;
    *capabilities &= kCapabilities;
    if (*capabilities == asked) return S_OK;
    return *capabilities ? S_FALSE : E_FAIL;
}

HRESULT SplitterOutputPin::IsFormatSupported(const GUID* format)
{
    if (!format) return E_POINTER;
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

HRESULT SplitterOutputPin::QueryPreferredFormat(GUID* format)
{
    return GetTimeFormat(format);
}

HRESULT SplitterOutputPin::GetTimeFormat(GUID* format)
{
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT SplitterOutputPin::IsUsingTimeFormat(const GUID* format)
{
    if (!format) return E_POINTER;
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

HRESULT SplitterOutputPin::SetTimeFormat(const GUID* format)
{
    if (!format) return E_POINTER;
    return IsMediaTime(format) ? S_OK : E_INVALIDARG;
}

HRESULT SplitterOutputPin::GetDuration(LONGLONG* duration)
{
    if (!duration) return E_POINTER;
    *duration = filter_->Position().Duration();
    return S_OK;
}

HRESULT SplitterOutputPin::GetStopPosition(LONGLONG* stop)
{
    // When the file's length is unknown, the stop is INT64_MAX unless a caller has moved it, while
    // GetDuration reports 0.
    if (!stop) return E_POINTER;
    *stop = filter_->Position().Stop();
    return S_OK;
}

HRESULT SplitterOutputPin::GetCurrentPosition(LONGLONG* current)
{
    if (!current) return E_POINTER;
    *current = filter_->CurrentPosition();
    return S_OK;
}

HRESULT SplitterOutputPin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                             const GUID* sourceFormat)
{
    if (!target) return E_POINTER;
    // Null stands for the format in use, which is media time.
    if ((targetFormat && !IsMediaTime(targetFormat)) || (sourceFormat && !IsMediaTime(sourceFormat)))
        return E_INVALIDARG;
    *target = source;
    // Both formats are media time by now, so the value passes through unchanged.
    return S_OK;
}

HRESULT SplitterOutputPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                        DWORD stopFlags)
{
    return filter_->SetPositions(current, currentFlags, stop, stopFlags);
}

HRESULT SplitterOutputPin::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    // Either pointer may be null here, unlike in the single getters, so a caller can ask for one
    // value.
    if (current) *current = filter_->CurrentPosition();
    if (stop) *stop = filter_->Position().Stop();
    return S_OK;
}

HRESULT SplitterOutputPin::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    if (earliest) *earliest = 0;
    if (latest) *latest = filter_->Position().Duration();
    return S_OK;
}

HRESULT SplitterOutputPin::SetRate(double rate)
{
    // An exact comparison works, as 1.0 has an exact binary form.
    return rate == 1.0 ? S_OK : E_INVALIDARG;
}

HRESULT SplitterOutputPin::GetRate(double* rate)
{
    if (!rate) return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

HRESULT SplitterOutputPin::GetPreroll(LONGLONG* preroll)
{
    if (!preroll) return E_POINTER;
    *preroll = 0;
    return S_OK;
}

} // namespace stockfilters
