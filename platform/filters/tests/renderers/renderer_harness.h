// Test harness of the renderer tests: a source filter that delivers samples
// with chosen times and contents (and records the quality messages that come
// back), a graph that records events, and the media types and pictures the
// tests use.
//
//   TimedSource* source;
//   auto ref = TimedSource::Make(Rgb565Type(176, 144), &source);
//   source->Pin()->Connect(rendererInput, nullptr);
//   std::thread feeder([&] { source->Deliver(0, 666666, FillRgb565(0xF800)); });
//
// Deliver blocks as long as the renderer holds the sample (its clock wait),
// so tests call it from a thread of their own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <framework/com_ref.h>
#include <framework/filter_base.h>
#include <framework/media_type_record.h>
#include <framework/output_pin_base.h>
#include <functional>
#include <mutex>
#include <platform/winuser.h>
#include <vector>

namespace renderers::testing {

using framework::ComRef;

// MEDIATYPE_Video RGB565 (BI_BITFIELDS with its masks) or RGB24/RGB32
// (BI_RGB); negative height: top-down.
void VideoType(REFGUID subtype, LONG width, LONG height, framework::MediaTypeRecord* mt);
// 16-bit PCM.
void PcmType(WORD channels, DWORD rate, framework::MediaTypeRecord* mt);

using Fill = std::function<LONG(BYTE* data, LONG size)>; // returns the bytes written
// Every 16-bit pixel of width x height set to one value.
Fill SolidRgb565(uint16_t pixel, LONG width, LONG height);
// `bytes` bytes of silence.
Fill Silence(LONG bytes);

class TimedSource;

class TimedSourcePin final : public framework::OutputPinBase {
public:
    TimedSourcePin(TimedSource* filter, framework::CriticalSection* lock);

    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT ProposeType(int index, framework::MediaTypeRecord* mt) override;
    HRESULT SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality q) override;

private:
    TimedSource* const source_;
};

class TimedSource final : public framework::FilterBase {
public:
    static ComRef<IBaseFilter> Make(const AM_MEDIA_TYPE& type, LONG bufferSize, TimedSource** source);

    int PinCount() override { return 1; }
    framework::PinBase* PinAt(int index) override { return index == 0 ? pin_ : nullptr; }
    IPin* Pin() { return pin_->AsPin(); }

    // One sample: times (none when start is null), contents; the receiver's answer.
    HRESULT Deliver(const REFERENCE_TIME* start, const REFERENCE_TIME* stop, const Fill& fill);
    HRESULT Deliver(REFERENCE_TIME start, REFERENCE_TIME stop, const Fill& fill)
    {
        return Deliver(&start, &stop, fill);
    }
    HRESULT EndOfStream() { return pin_->SendEndOfStream(); }

    std::vector<Quality> Qualities();
    bool WaitForQualities(size_t count, int milliseconds);

private:
    friend class TimedSourcePin;
    TimedSource();
    ~TimedSource() override;

    framework::CriticalSection lock_;
    TimedSourcePin* pin_ = nullptr;
    framework::MediaTypeRecord type_;
    LONG bufferSize_ = 0;
    std::mutex qualityLock_; // guards qualities_
    std::condition_variable qualityChanged_;
    std::vector<Quality> qualities_;
};

// A graph that a filter can join: it answers IMediaEventSink and records
// the events; every other graph method is E_NOTIMPL. Lives on the stack.
class EventGraph final : public IFilterGraph, public IMediaEventSink {
public:
    int Count(LONG code);
    // Waits until `code` was raised `count` times.
    bool WaitFor(LONG code, int count, int milliseconds);
    std::vector<LONG_PTR> FirstParams(LONG code);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

private:
    struct Event {
        LONG code;
        LONG_PTR param1, param2;
    };
    std::mutex lock_; // guards events_
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// A new platform system clock.
ComRef<IReferenceClock> SystemClock();
REFERENCE_TIME Now(IReferenceClock* clock);

// The limit of a wait for something the test has set going: generous, since a
// loaded machine is slow; a passing test never waits this long.
constexpr int kLimitMs = 60000;

// Dispatches the messages of this thread until done() holds or the time is
// up; answers done().
bool PumpUntil(const std::function<bool()>& done, int milliseconds);

// A visible top-level window of the test (the work area); the video
// renderer's window is made its child. Destroyed with the object.
class OwnerWindow {
public:
    OwnerWindow();
    ~OwnerWindow();
    HWND Handle() const { return hwnd_; }
    RECT Client() const;
    // The screen's pixel at the centre of the client area.
    COLORREF CentrePixel() const;

private:
    HWND hwnd_ = nullptr;
};

// Colour tests loose enough for any 5-6-5 expansion.
bool IsRed(COLORREF c);
bool IsBlue(COLORREF c);

} // namespace renderers::testing
