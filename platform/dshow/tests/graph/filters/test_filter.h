// TestFilter: the base of the graph tests' filters. A FilterBase with the
// scripted behaviour of GraphTestBehaviour (failing or cueing state changes,
// a clock, a video window), the order of its state changes, and its pins,
// which the concrete filters add in their constructors.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <framework/filter_base.h>

#include "graph_test_filters.h"
#include "test_video_window.h"

namespace graphtest {

class TestInputPin;
class TestOutputPin;

class TestFilter : public framework::FilterBase,
                   public IGraphTestFilter,
                   public IAMFilterMiscFlags,
                   public IReferenceClock {
public:
    TestFilter(IUnknown* outer, REFCLSID clsid, const framework::FilterSetup* setup, ULONG miscFlags);
    // Deletes the pins and releases the inner clock.
    ~TestFilter() override;

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;
    int PinCount() override { return int(pins_.size()); }
    framework::PinBase* PinAt(int index) override;
    const framework::FilterSetup* SetupData() override { return setup_; }

    GraphTestBehaviour Behaviour() const;
    bool HasOutputs() const;
    framework::CriticalSection* Lock() { return &lock_; }

    FRAMEWORK_DELEGATE_UNKNOWN

    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* state) override;

    // IGraphTestFilter
    HRESULT STDMETHODCALLTYPE Configure(const GraphTestBehaviour* behaviour) override;
    HRESULT STDMETHODCALLTYPE Cue() override;
    LONG STDMETHODCALLTYPE Stamp(FILTER_STATE state) override;
    REFERENCE_TIME STDMETHODCALLTYPE LastStart() override { return lastStart_.load(); }

    // IAMFilterMiscFlags
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return miscFlags_; }

    // IReferenceClock: the inner system clock's
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pTime) override;
    HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                         DWORD_PTR* pdwAdviseCookie) override;
    HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                             HSEMAPHORE hSemaphore, DWORD_PTR* pdwAdviseCookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR dwAdviseCookie) override;

protected:
    TestInputPin* AddInput(const WCHAR* name, REFGUID major);
    TestOutputPin* AddOutput(const WCHAR* name, std::vector<std::pair<GUID, GUID>> offered);
    void AddPin(framework::PinBase* pin) { pins_.push_back(pin); }

    framework::CriticalSection lock_;       // the filter lock, shared with the pins
    std::vector<framework::PinBase*> pins_; // set up before the filter is used

private:
    const framework::FilterSetup* const setup_;
    const ULONG miscFlags_;
    TestVideoWindow videoWindow_;
    std::atomic<LONG> stamps_[3] = {0, 0, 0};
    std::atomic<REFERENCE_TIME> lastStart_{0};

    mutable std::mutex behaviourLock_; // guards the fields below; innermost
    std::condition_variable cued_;
    GraphTestBehaviour behaviour_;
    bool cueing_ = false;
    IReferenceClock* clock_ = nullptr; // counted; set while behaviour_.clock
};

} // namespace graphtest
