// The camera's capture filter on the synthetic camera (CORVANE_CAMERAS=1):
// bound through a property bag, it delivers RGB565 176 x 144 at about 15
// frames a second while running, nothing while paused, and Stop ends its
// thread even when it waits for a buffer. Unknown and busy cameras fail Load.
// The pin's IAMDroppedFrames accounts for every frame of a run.
#include "renderer_harness.h"
#include "stock_fixture.h"
#include "test_sink.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <platform/oleauto.h>
#include <thread>
#include <vector>
#include <wait_until.h>

namespace renderers::testing {
namespace {

using stockfilters::testing::TestSink;

constexpr REFERENCE_TIME kFrame = 666666;
constexpr LONG kFrameBytes = 176 * 144 * 2;
constexpr LONG kPoolBuffers = 4; // the pool the pin asks for
constexpr LONG kNumbersAsked = 64;

// A property bag holding VCapName, as the viewer's catalogue builds it.
class NameBag final : public IPropertyBag {
public:
    // Keeps the pointer, not a copy, so the string must outlive the bag. Null stands for a bag
    // without the property.
    explicit NameBag(const char16_t* name) : name_(name) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid != IID_IUnknown && riid != IID_IPropertyBag) return E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    // Fixed counts, because the bag is a local of its user and never deletes itself; a reference
    // kept after that scope would dangle.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(LPCOLESTR property, VARIANT* value, IErrorLog*) override
    {
        if (!name_ || std::u16string(property) != u"VCapName") return E_INVALIDARG;
        value->vt = VT_BSTR;
        // The reader owns this string and has to free it, as with any BSTR handed out in a
        // VARIANT.
        value->bstrVal = SysAllocString(name_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

private:
    const char16_t* name_;
};

class VideoCaptureTest : public stockfilters::testing::StockFilterTest {
protected:
    void SetUp() override
    {
        setenv("CORVANE_CAMERAS", "1", 1);
        StockFilterTest::SetUp();
        // Counted after the base set-up, so that threads started there belong to the baseline and
        // not to the camera.
        threadsBefore_ = PlatformThreadCount();
    }
    void TearDown() override
    {
        // Also cleans up after a failed ASSERT that left a camera running: a filter has to be
        // stopped before its pins can be disconnected.
        for (auto& f : filters_) {
            f->Stop();
            for (auto& pin : stockfilters::testing::PinsOf(f.get()))
                pin->Disconnect();
        }
        if (sinkRef_) sinkRef_->Stop();
        // sink_ is a plain pointer into the object sinkRef_ keeps alive, so it is used before the
        // Reset below. Both are null in tests that never connect.
        if (sink_) sink_->Pin()->Disconnect();
        filters_.clear();
        sinkRef_.Reset();
        StockFilterTest::TearDown();
    }

    // A new capture filter through COM, loaded with name; Load's answer.
    HRESULT Bind(const char16_t* name, ComRef<IBaseFilter>* out = nullptr)
    {
        ComRef<IBaseFilter> filter;
        HRESULT hr = CoCreateInstance(CLSID_VideoCapture, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      filter.OutVoid());
        if (FAILED(hr)) return hr;
        ComRef<IPersistPropertyBag> persist;
        hr = filter->QueryInterface(IID_IPersistPropertyBag, persist.OutVoid());
        if (FAILED(hr)) return hr;
        NameBag bag(name);
        hr = persist->Load(&bag, nullptr);
        // Kept even when Load failed. After a successful Load this reference keeps the camera
        // bound, whether or not the caller asked for the filter.
        filters_.push_back(filter);
        if (out) *out = filter;
        return hr;
    }

    // Binds CAM1: and connects its pin to a test sink.
    ComRef<IBaseFilter> BoundAndConnected()
    {
        ComRef<IBaseFilter> camera;
        EXPECT_EQ(Bind(u"CAM1:", &camera), S_OK);
        sinkRef_ = TestSink::Make(&sink_);
        auto pins = stockfilters::testing::PinsOf(camera.get());
        // EXPECT and not ASSERT, since the ASSERT macros return without a value and this method
        // returns the filter.
        EXPECT_EQ(pins.size(), 1u);
        EXPECT_EQ(stockfilters::testing::PinName(pins[0].get()), u"Capture");
        EXPECT_EQ(pins[0]->Connect(sink_->Pin(), nullptr), S_OK);
        return camera;
    }

    void Run(IBaseFilter* camera)
    {
        clock_ = SystemClock();
        camera->SetSyncSource(clock_.get());
        sinkRef_->SetSyncSource(clock_.get());
        // The sink is paused and run before the camera, so it is ready when the first sample
        // arrives. Both get the same start, which makes their stream times agree.
        ASSERT_TRUE(SUCCEEDED(sinkRef_->Pause()));
        ASSERT_TRUE(SUCCEEDED(camera->Pause()));
        REFERENCE_TIME start = Now(clock_.get());
        ASSERT_EQ(sinkRef_->Run(start), S_OK);
        ASSERT_EQ(camera->Run(start), S_OK);
    }

    TestSink* sink_ = nullptr;
    ComRef<IBaseFilter> sinkRef_;
    ComRef<IReferenceClock> clock_;
    std::vector<ComRef<IBaseFilter>> filters_;
    DWORD threadsBefore_ = 0;
};

TEST_F(VideoCaptureTest, SyntheticCameraDeliversNoMoreThanFifteenFramesASecond)
{
    ComRef<IBaseFilter> camera = BoundAndConnected();
    const AM_MEDIA_TYPE& mt = sink_->ConnectedType();
    ASSERT_EQ(mt.subtype, MEDIASUBTYPE_RGB565);
    ASSERT_GE(mt.cbFormat, sizeof(VIDEOINFOHEADER));
    const BITMAPINFOHEADER& bmi = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    EXPECT_EQ(bmi.biWidth, 176);
    EXPECT_EQ(bmi.biHeight, 144);
    EXPECT_EQ(bmi.biBitCount, 16);

    sink_->keepData = true;
    Run(camera.get());
    auto began = std::chrono::steady_clock::now();
    // Twenty frames, however long a loaded machine takes for them: the pace
    // is a ceiling (a late frame is not made up by a burst), never a floor.
    ASSERT_TRUE(sink_->WaitForSamples(20, kLimitMs));
    ASSERT_EQ(camera->Stop(), S_OK);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    sinkRef_->Stop();

    std::vector<stockfilters::testing::SeenSample> seen = sink_->Samples();
    EXPECT_LE(seen.size() / seconds, 25.0);
    ASSERT_GE(seen.size(), 2u);
    for (size_t i = 0; i < seen.size(); ++i) {
        const AM_SAMPLE2_PROPERTIES& p = seen[i].props;
        EXPECT_EQ(p.lActual, kFrameBytes);
        ASSERT_TRUE(p.dwSampleFlags & AM_SAMPLE_TIMEVALID);
        EXPECT_EQ(p.tStop - p.tStart, kFrame);
        EXPECT_EQ((p.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0, i == 0);
        if (i > 0) {
            EXPECT_GT(p.tStart, seen[i - 1].props.tStart);
        }
    }
    EXPECT_GE(seen[0].props.tStart, 0);
    EXPECT_LT(seen[0].props.tStart, 2000000); // stamped with the run's stream time
    EXPECT_NE(seen[0].data, seen[1].data) << "the pattern moves";
}

TEST_F(VideoCaptureTest, LoadBindsOnlyAKnownFreeCamera)
{
    EXPECT_EQ(Bind(u"CAM7:"), VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_EQ(Bind(u""), VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_TRUE(FAILED(Bind(nullptr))) << "a bag without VCapName";

    ComRef<IBaseFilter> first;
    ASSERT_EQ(Bind(u"cam1:", &first), S_OK); // legacy names compare without case
    EXPECT_EQ(Bind(u"CAM1:"), HRESULT_FROM_WIN32(ERROR_BUSY));
    ComRef<IPersistPropertyBag> again;
    ASSERT_EQ(first->QueryInterface(IID_IPersistPropertyBag, again.OutVoid()), S_OK);
    NameBag bag(u"CAM1:");
    EXPECT_EQ(again->Load(&bag, nullptr), E_UNEXPECTED); // bound for life
    // This is a reference to the same filter, so it has to go too before the camera can be free.
    again.Reset();

    // The camera is free again once its filter is gone.
    filters_.clear();
    first.Reset();
    EXPECT_EQ(Bind(u"CAM1:"), S_OK);
}

TEST_F(VideoCaptureTest, PausedCameraDeliversNothingAndCannotCue)
{
    ComRef<IBaseFilter> camera = BoundAndConnected();
    ASSERT_TRUE(SUCCEEDED(sinkRef_->Pause()));
    ASSERT_EQ(camera->Pause(), S_OK);
    FILTER_STATE state;
    // A live source has no data to cue with in pause; it says so with this success code, and the
    // state is still reported.
    EXPECT_EQ(camera->GetState(0, &state), VFW_S_CANT_CUE);
    EXPECT_EQ(state, State_Paused);
    // More than four frame periods of 66.7 ms, enough for a camera that wrongly delivered to be
    // noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(sink_->Samples().empty());
    EXPECT_EQ(camera->Stop(), S_OK);
}

TEST_F(VideoCaptureTest, StopEndsTheThreadWaitingForABuffer)
{
    ComRef<IBaseFilter> camera = BoundAndConnected();
    sink_->holdSamples = true; // the allocator runs dry; the thread waits for a buffer
    Run(camera.get());
    ASSERT_TRUE(sink_->WaitForSamples(3, kLimitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(PlatformThreadCount(), threadsBefore_ + 1);
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(camera->Stop(), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    EXPECT_EQ(PlatformThreadCount(), threadsBefore_);
    sink_->ReleaseHeld();
}

TEST_F(VideoCaptureTest, ThePinAccountsForEveryFrameDeliveredOrDropped)
{
    ComRef<IBaseFilter> camera = BoundAndConnected();
    auto pins = stockfilters::testing::PinsOf(camera.get());
    ComRef<IAMDroppedFrames> drops;
    ASSERT_EQ(pins[0]->QueryInterface(IID_IAMDroppedFrames, drops.OutVoid()), S_OK);
    ComRef<IPin> back;
    ASSERT_EQ(drops->QueryInterface(IID_IPin, back.OutVoid()), S_OK);
    EXPECT_EQ(back.get(), pins[0].get()) << "the pin's own identity";
    LONG numbers[kNumbersAsked] = {};
    LONG dropped = -1, delivered = -1, copied = -1, average = -1;
    EXPECT_EQ(drops->GetNumDropped(nullptr), E_POINTER);
    EXPECT_EQ(drops->GetDroppedInfo(0, numbers, &copied), E_INVALIDARG);
    EXPECT_EQ(drops->GetDroppedInfo(4, nullptr, &copied), E_POINTER);

    // Held samples drain the pool: the thread waits for a buffer while the
    // camera, paced by the monotonic clock, goes on producing frames it cannot
    // take. What makes it skip is that clock passing frame times, so the test
    // waits for the clock to pass five of them (a loaded machine only lets more
    // pass); the thread counts the frames it missed once it has a buffer again.
    // The thread asked for its blocked buffer one frame after the last held
    // sample and its next frame was due a frame after that, so five frames
    // after draining leave at least two whole frames missed; four left
    // exactly two frame times, which a few microseconds' jitter makes 1.99.
    sink_->holdSamples = true;
    Run(camera.get());
    ASSERT_TRUE(sink_->WaitForSamples(kPoolBuffers, 3000));
    const auto drained = std::chrono::steady_clock::now();
    ASSERT_TRUE(test_support::WaitUntil([&] { return std::chrono::steady_clock::now() - drained > std::chrono::nanoseconds(5 * kFrame * 100); }));
    sink_->holdSamples = false;
    sink_->ReleaseHeld();
    ASSERT_TRUE(sink_->WaitForSamples(kPoolBuffers + 3, 3000));
    ASSERT_TRUE(test_support::WaitUntil([&] { return drops->GetNumDropped(&dropped) == S_OK && dropped >= 2; }))
        << "the camera counted " << dropped << " frames dropped while its pool was held";
    ASSERT_EQ(camera->Stop(), S_OK);

    ASSERT_EQ(drops->GetNumDropped(&dropped), S_OK);
    ASSERT_EQ(drops->GetNumNotDropped(&delivered), S_OK);
    ASSERT_EQ(drops->GetAverageFrameSize(&average), S_OK);
    EXPECT_EQ(delivered, static_cast<LONG>(sink_->Samples().size()));
    EXPECT_GE(dropped, 2);
    EXPECT_EQ(average, kFrameBytes);
    // The dropped frames are numbered among all frames, in order, after the
    // ones the sink held.
    ASSERT_EQ(drops->GetDroppedInfo(kNumbersAsked, numbers, &copied), S_OK);
    ASSERT_EQ(copied, dropped);
    EXPECT_GE(numbers[0], kPoolBuffers);
    for (LONG i = 1; i < copied; ++i) {
        EXPECT_GT(numbers[i], numbers[i - 1]);
    }
    EXPECT_LT(numbers[copied - 1], dropped + delivered);
    ASSERT_EQ(drops->GetDroppedInfo(1, numbers, &copied), S_OK);
    EXPECT_EQ(copied, 1);

    // A new stream starts a new account.
    ASSERT_EQ(camera->Pause(), S_OK);
    ASSERT_EQ(drops->GetNumDropped(&dropped), S_OK);
    ASSERT_EQ(drops->GetNumNotDropped(&delivered), S_OK);
    EXPECT_EQ(dropped + delivered, 0);
    EXPECT_EQ(camera->Stop(), S_OK);
}

} // namespace
} // namespace renderers::testing
