// BenchSourceFilter ("Bench Source"): see bench_filters.h.
#pragma once

#include <atomic>
#include <vector>

#include <framework/class_template.h>
#include <framework/filter_base.h>
#include <framework/output_pin_base.h>

#include "bench_filters.h"

namespace benchfilters {

// A push source with one output pin: the filter holds the sample count, the sample size and a fill
// byte, and the pin owns the thread that does the sending. The pin points back to its filter,
// whose public getters expose those three settings. Activate and Deactivate bracket the thread's
// life, so the thread exists only while the filter is out of Stopped.
class BenchSourceFilter;

class BenchSourcePin final : public framework::OutputPinBase {
public:
    BenchSourcePin(BenchSourceFilter* filter, framework::CriticalSection* lock);
    ~BenchSourcePin() override;

    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT ProposeType(int index, framework::MediaTypeRecord* mt) override;
    HRESULT SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // Leaving Stopped starts the sending thread; Stop decommits (ending a
    // buffer wait) and then joins it.
    HRESULT Activate() override;
    HRESULT Deactivate() override;

    // Quality messages are declined whatever they say, so a late renderer cannot make this source
    // skip samples.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality q) override { return E_NOTIMPL; }

private:
    static DWORD SendThread(LPVOID self);
    void SendAll();
    void StopThread();

    BenchSourceFilter* const filter_;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    // Atomic because the stop request and the sending loop are on different threads.
    std::atomic<bool> stopping_{false};
    std::vector<BYTE*> filled_;   // the sending thread's: buffers already filled
};

class BenchSourceFilter final : public framework::FilterBase {
public:
    static const framework::FilterSetup kSetup;
    static framework::ComObjectBase* Create(IUnknown* outer, HRESULT* hr);

    int PinCount() override { return 1; }
    framework::PinBase* PinAt(int index) override { return index == 0 ? output_ : nullptr; }
    const framework::FilterSetup* SetupData() override { return &kSetup; }

    DWORD samples() const { return samples_; }
    LONG size() const { return size_; }
    BYTE fill() const { return fill_; }

private:
    explicit BenchSourceFilter(IUnknown* outer);
    ~BenchSourceFilter() override;
    void ReadSettings();

    framework::CriticalSection lock_;
    BenchSourcePin* output_ = nullptr;
    // These starting values make a run of 1000 x 4096 = 4,096,000 bytes.
    DWORD samples_ = 1000;
    LONG size_ = 4096;
    BYTE fill_ = 0;
};

}  // namespace benchfilters
