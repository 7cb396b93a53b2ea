/*
 * Implements two test doubles: a pass-through filter whose hooks record what reaches them and
 * answer from the test's script or a default, and an allocator that notes the flags of a buffer
 * request before forwarding it. The start and stop hooks switch a streaming flag, which the sample
 * hook reads to spot samples arriving outside that span.
 */
#include "test_pass_through.h"

#include <framework/output_pin_base.h>

namespace framework::testing {

DEFINE_GUID(CLSID_TestPassThrough, 0xD0000002, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);

TestPassThrough::TestPassThrough() : PassThroughFilter(nullptr, CLSID_TestPassThrough) {}

TestPassThrough::Made TestPassThrough::Make()
{
    Made made{{}, new TestPassThrough};
    // filter is a bare pointer that adds no reference, so it is usable only while something such
    // as ref keeps the object alive.
    made.filter->InnerQueryInterface(IID_IBaseFilter, made.ref.OutVoid());
    return made;
}

HRESULT TestPassThrough::ProcessSample(IMediaSample* sample)
{
    if (!streaming.load()) hookAfterStop.store(true);
    ++processed;
    return process ? process(sample) : S_OK;
}

HRESULT TestPassThrough::QualityNotice(Quality q)
{
    notices.push_back(q);
    return qualityAnswer;
}

HRESULT TestPassThrough::TypeAdopted(PIN_DIRECTION direction, const AM_MEDIA_TYPE* mt)
{
    adopted.emplace_back(direction, mt->subtype);
    return S_OK;
}

HRESULT TestPassThrough::StreamingStarts()
{
    ++starts;
    streaming.store(true);
    return S_OK;
}

HRESULT TestPassThrough::StreamingStops()
{
    ++stops;
    streaming.store(false);
    return S_OK;
}

ComRef<RecordingAllocator> RecordingAllocator::Make()
{
    auto made = ComRef<RecordingAllocator>::Attach(new RecordingAllocator);
    CreateMemoryAllocator(made->inner_.Out());
    return made;
}

std::vector<DWORD> RecordingAllocator::Flags()
{
    std::lock_guard<std::mutex> guard(lock_);
    return flags_;
}

HRESULT RecordingAllocator::QueryInterface(REFIID riid, void** ppv)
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

ULONG RecordingAllocator::Release()
{
    // left is a local copy of the atomic result, so it can still be returned after delete.
    LONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT RecordingAllocator::GetBuffer(IMediaSample** out, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags)
{
    {
        // The lock ends before the forwarded call, which may wait for a free buffer; holding it
        // would stall Flags() meanwhile.
        std::lock_guard<std::mutex> guard(lock_);
        flags_.push_back(flags);
    }
    return inner_->GetBuffer(out, start, stop, flags);
}

}  // namespace framework::testing
