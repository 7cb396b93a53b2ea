// The sample path of PassThroughFilter: delivery in the upstream buffer, or
// one copy into an output buffer when the allocators differ.
#include <cstddef>
#include <cstring>

#include <framework/com_ref.h>
#include <framework/media_type_record.h>
#include <framework/pass_through_filter.h>
#include <framework/pass_through_pins.h>

namespace framework {
namespace {

// The flags of source one by one, for a sample without IMediaSample2.
void CopyFlags(IMediaSample* source, IMediaSample* target, bool timed, REFERENCE_TIME start, REFERENCE_TIME stop,
               bool skipped)
{
    if (timed) target->SetTime(&start, &stop);
    if (source->IsSyncPoint() == S_OK) target->SetSyncPoint(TRUE);
    // A sample dropped earlier leaves a gap before this one, so skipped forces the flag even where
    // the source has none.
    if (source->IsDiscontinuity() == S_OK || skipped) target->SetDiscontinuity(TRUE);
    if (source->IsPreroll() == S_OK) target->SetPreroll(TRUE);
    AM_MEDIA_TYPE* type = nullptr;
    if (source->GetMediaType(&type) == S_OK && type) target->SetMediaType(type);
    FreeAllocatedType(type);
}

}  // namespace

HRESULT PassThroughFilter::ReceiveSample(IMediaSample* sample)
{
    PassThroughInputPin* in = InputPin();
    PassThroughOutputPin* out = OutputPin();
    // Anything but media data goes on unchanged: it is neither copied nor processed.
    if (in->SampleProperties().dwStreamId != AM_STREAM_MEDIA) return out->Send(sample);

    // Owns the copied sample until Send has returned; deliver is only a borrowed pointer to one of
    // the two.
    ComRef<IMediaSample> copy;
    IMediaSample* deliver = sample;
    // Equal allocators mean the upstream buffer may be processed in place and sent on; otherwise
    // the data first moves into a buffer of the output's allocator.
    if (in->Allocator() != out->Allocator()) {
        HRESULT hr = CopySample(sample, copy.Out());
        if (FAILED(hr)) return hr;
        deliver = copy.get();
    }
    HRESULT hr = ProcessSample(deliver);
    if (FAILED(hr)) return hr;
    if (hr == S_OK) return out->Send(deliver);
    if (hr == S_FALSE) {
        // S_FALSE from ProcessSample drops the sample, yet upstream gets S_OK so that it keeps
        // streaming. The flag makes the next copied sample carry a discontinuity, and exchange
        // returns the old value, so the graph is notified only if it had not been already.
        sampleSkipped_.store(true);
        if (!qualityReported_.exchange(true)) NotifyGraph(EC_QUALITY_CHANGE, 0, 0);
        return S_OK;
    }
    return hr;   // other success codes: not delivered
}

HRESULT PassThroughFilter::CopySample(IMediaSample* source, IMediaSample** copy)
{
    *copy = nullptr;
    PassThroughInputPin* in = InputPin();
    IMemAllocator* allocator = OutputPin()->Allocator();
    if (!allocator) return E_UNEXPECTED;

    REFERENCE_TIME start = 0, stop = 0;
    // GetTime can succeed with another code when there is no stop time; such a sample counts as
    // untimed and its times are not handed to GetBuffer.
    const bool timed = source->GetTime(&start, &stop) == S_OK;
    const bool skipped = sampleSkipped_.load();
    ComRef<IMediaSample> target;
    HRESULT hr = allocator->GetBuffer(target.Out(), timed ? &start : nullptr, timed ? &stop : nullptr,
                                      skipped ? AM_GBF_PREVFRAMESKIPPED : 0);
    // An allocator failure, for example during a flush, is reported as E_UNEXPECTED and not with
    // its own code.
    if (FAILED(hr) || !target) return E_UNEXPECTED;

    // Refuse data that does not fit rather than write past the buffer.
    const LONG length = source->GetActualDataLength();
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    if (length < 0 || length > target->GetSize()) return VFW_E_BUFFER_OVERFLOW;
    if (FAILED(source->GetPointer(&from)) || FAILED(target->GetPointer(&to))) return E_UNEXPECTED;

    ComRef<IMediaSample2> target2;
    if (SUCCEEDED(target->QueryInterface(IID_IMediaSample2, target2.OutVoid())) && target2) {
        // Everything before pbBuffer: the buffer and its size stay the new sample's.
        AM_SAMPLE2_PROPERTIES props = in->SampleProperties();
        // SetProperties reads only cbData bytes, so the buffer pointer still present in props is
        // ignored.
        props.cbData = offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer);
        if (skipped) props.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
        hr = target2->SetProperties(props.cbData, reinterpret_cast<BYTE*>(&props));
        if (FAILED(hr)) return E_UNEXPECTED;
    } else {
        CopyFlags(source, target.get(), timed, start, stop, skipped);
    }
    // Cleared only after the mark is on the new sample; an earlier failure leaves it set for the
    // next attempt.
    sampleSkipped_.store(false);

    LONGLONG mediaStart = 0, mediaStop = 0;
    if (source->GetMediaTime(&mediaStart, &mediaStop) == S_OK) target->SetMediaTime(&mediaStart, &mediaStop);
    target->SetActualDataLength(length);
    std::memcpy(to, from, static_cast<size_t>(length));
    *copy = target.Detach();
    return S_OK;
}

}  // namespace framework
