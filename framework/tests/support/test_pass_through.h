// TestPassThrough: a PassThroughFilter whose hooks a test scripts and whose
// calls it records. RecordingAllocator: wraps an allocator and records the
// flags of every GetBuffer, so a test sees what a copy asked for.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include <framework/com_ref.h>
#include <framework/pass_through_filter.h>
#include <framework/pass_through_pins.h>

namespace framework::testing {

class TestPassThrough final : public PassThroughFilter {
public:
    struct Made {
        ComRef<IBaseFilter> ref;
        TestPassThrough* filter;
        TestPassThrough* operator->() const { return filter; }
    };
    static Made Make();

    PassThroughInputPin* In() { return static_cast<PassThroughInputPin*>(PinAt(0)); }
    PassThroughOutputPin* Out() { return static_cast<PassThroughOutputPin*>(PinAt(1)); }

    // Scripts (defaults: accept everything, deliver every sample, pass
    // quality upstream).
    std::function<HRESULT(const AM_MEDIA_TYPE&)> accept;
    std::function<HRESULT(IMediaSample*)> process;
    HRESULT qualityAnswer = S_FALSE;

    // Records.
    std::vector<std::pair<PIN_DIRECTION, GUID>> adopted;   // (pin, subtype) per TypeAdopted
    std::vector<Quality> notices;
    std::atomic<int> processed{0};
    std::atomic<int> starts{0}, stops{0};
    std::atomic<bool> streaming{false};       // between StreamingStarts and StreamingStops
    std::atomic<bool> hookAfterStop{false};   // a sample reached the hook while not streaming

protected:
    HRESULT TestInputType(const AM_MEDIA_TYPE* mt) override { return accept ? accept(*mt) : S_OK; }
    HRESULT ProcessSample(IMediaSample* sample) override;
    HRESULT QualityNotice(Quality q) override;
    HRESULT TypeAdopted(PIN_DIRECTION direction, const AM_MEDIA_TYPE* mt) override;
    HRESULT StreamingStarts() override;
    HRESULT StreamingStops() override;

private:
    TestPassThrough();
};

class RecordingAllocator final : public IMemAllocator {
public:
    // Wraps a new platform memory allocator.
    static ComRef<RecordingAllocator> Make();
    std::vector<DWORD> Flags();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override
    {
        return inner_->SetProperties(request, actual);
    }
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* props) override
    {
        return inner_->GetProperties(props);
    }
    HRESULT STDMETHODCALLTYPE Commit() override { return inner_->Commit(); }
    HRESULT STDMETHODCALLTYPE Decommit() override { return inner_->Decommit(); }
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** out, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                        DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override { return inner_->ReleaseBuffer(sample); }

private:
    RecordingAllocator() = default;
    std::atomic<LONG> refs_{1};
    ComRef<IMemAllocator> inner_;
    std::mutex lock_;
    std::vector<DWORD> flags_;
};

}  // namespace framework::testing
