/*
 * Supplies the parts the renderer tests are built from: media types, a source that sends samples
 * on request, a graph that records events, clock helpers and an owner window with pixel checks. A
 * test hands a type to TimedSource::Make, connects the pin and calls Deliver, which fills a buffer
 * and sends it downstream. What comes back is collected under a lock, quality messages in the
 * source and events in the graph, and the waiting methods sleep on a condition until enough has
 * arrived.
 */
#include "renderer_harness.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <platform/com.h>
#include <platform/gdi.h>
#include <platform/screen_ext.h>
#include <thread>

namespace renderers::testing {

void VideoType(REFGUID subtype, LONG width, LONG height, framework::MediaTypeRecord* mt)
{
    // The colour masks must follow the header directly, because that is where a reader of a
    // BI_BITFIELDS format looks for them.
    struct Block {
        VIDEOINFOHEADER vih;
        DWORD masks[3];
    } block{};
    WORD bits = subtype == MEDIASUBTYPE_RGB565 ? 16 : subtype == MEDIASUBTYPE_RGB24 ? 24 : 32;
    // A negative height marks a top-down picture; the size calculation needs the plain number of
    // rows.
    LONG rows = height < 0 ? -height : height;
    // Rows are padded to a multiple of 4 bytes. Five pixels of 16 bits are 80 bits, (80 + 31) / 32
    // = 3, so the row takes 12 bytes instead of 10.
    LONG stride = ((width * bits + 31) / 32) * 4;
    // In units of 100 ns this is about 66.7 ms a frame, or 15 frames a second.
    block.vih.AvgTimePerFrame = 666666;
    BITMAPINFOHEADER& bmi = block.vih.bmiHeader;
    bmi.biSize = sizeof bmi;
    bmi.biWidth = width;
    bmi.biHeight = height;
    bmi.biPlanes = 1;
    bmi.biBitCount = bits;
    bmi.biCompression = bits == 16 ? BI_BITFIELDS : BI_RGB;
    bmi.biSizeImage = static_cast<DWORD>(stride * rows);
    block.masks[0] = 0xF800;
    block.masks[1] = 0x07E0;
    block.masks[2] = 0x001F;
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = bmi.biSizeImage;
    type.formattype = FORMAT_VideoInfo;
    // The masks count as part of the format only at 16 bits; for the other depths the block ends
    // with the header.
    type.cbFormat = bits == 16 ? sizeof(VIDEOINFOHEADER) + sizeof block.masks : sizeof(VIDEOINFOHEADER);
    type.pbFormat = reinterpret_cast<BYTE*>(&block);
    mt->AssignFrom(type);
}

void PcmType(WORD channels, DWORD rate, framework::MediaTypeRecord* mt)
{
    WAVEFORMATEX wf{};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = channels;
    wf.nSamplesPerSec = rate;
    wf.wBitsPerSample = 16;
    wf.nBlockAlign = static_cast<WORD>(channels * 2);
    // For stereo at 44100 Hz the block is 4 bytes and the rate 176400 bytes a second.
    wf.nAvgBytesPerSec = rate * wf.nBlockAlign;
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Audio;
    type.subtype = MEDIASUBTYPE_PCM;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = wf.nBlockAlign;
    type.formattype = FORMAT_WaveFormatEx;
    type.cbFormat = sizeof wf;
    type.pbFormat = reinterpret_cast<BYTE*>(&wf);
    mt->AssignFrom(type);
}

Fill SolidRgb565(uint16_t pixel, LONG width, LONG height)
{
    // The lambda captures by value, so it can run later on the feeder thread after the arguments
    // have gone. It never writes past `size` and returns the bytes used, which Deliver sets as the
    // sample's length.
    return [=](BYTE* data, LONG size) {
        LONG bytes = std::min(size, width * height * 2);
        for (LONG i = 0; i + 1 < bytes; i += 2)
            std::memcpy(data + i, &pixel, 2);
        return bytes;
    };
}

Fill Silence(LONG bytes)
{
    return [=](BYTE* data, LONG size) {
        LONG n = std::min(size, bytes);
        std::memset(data, 0, static_cast<size_t>(n));
        return n;
    };
}

// --- TimedSource --------------------------------------------------------------

TimedSourcePin::TimedSourcePin(TimedSource* filter, framework::CriticalSection* lock)
    : OutputPinBase(filter, lock, u"Out"), source_(filter)
{
}

HRESULT TimedSourcePin::TestType(const AM_MEDIA_TYPE* mt)
{
    // Only the exact type given to Make is agreed to, so a connection cannot settle on another
    // format.
    return mt && source_->type_.Equals(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TimedSourcePin::ProposeType(int index, framework::MediaTypeRecord* mt)
{
    if (index != 0) return VFW_S_NO_MORE_ITEMS;
    mt->AssignFrom(source_->type_);
    return S_OK;
}

HRESULT TimedSourcePin::SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // With only two buffers, a renderer that holds both makes the next Deliver wait. The alignment
    // is raised to at least 1 because an allocator refuses 0.
    ALLOCATOR_PROPERTIES wanted{2, source_->bufferSize_, std::max<LONG>(request->cbAlign, 1), 0};
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(&wanted, &actual);
}

HRESULT TimedSourcePin::Notify(IBaseFilter*, Quality q)
{
    {
        std::lock_guard<std::mutex> guard(source_->qualityLock_);
        source_->qualities_.push_back(q);
    }
    // The lock is released first, so that a woken waiter does not block on it straight away.
    source_->qualityChanged_.notify_all();
    return S_OK;
}

// {5B0C3E61-0D3A-4C8C-9A54-7E51E1D0A1B2}, a class of the tests only.
DEFINE_GUID(CLSID_TimedSource, 0x5B0C3E61, 0x0D3A, 0x4C8C, 0x9A, 0x54, 0x7E, 0x51, 0xE1, 0xD0, 0xA1, 0xB2);

TimedSource::TimedSource() : FilterBase(nullptr, &lock_, CLSID_TimedSource)
{
    pin_ = new TimedSourcePin(this, &lock_);
}

TimedSource::~TimedSource()
{
    delete pin_;
}

// The returned reference is what keeps the filter alive. `*source` adds no count and is valid only
// as long as that reference, or another, is held.
ComRef<IBaseFilter> TimedSource::Make(const AM_MEDIA_TYPE& type, LONG bufferSize, TimedSource** source)
{
    auto* filter = new TimedSource();
    filter->type_.AssignFrom(type);
    filter->bufferSize_ = bufferSize;
    ComRef<IBaseFilter> ref;
    filter->Inner()->QueryInterface(IID_IBaseFilter, ref.OutVoid());
    *source = filter;
    return ref;
}

HRESULT TimedSource::Deliver(const REFERENCE_TIME* start, const REFERENCE_TIME* stop, const Fill& fill)
{
    ComRef<IMediaSample> sample;
    // This waits while all buffers are in use downstream and fails once the allocator is
    // decommitted, which is how stopping ends a blocked feeder.
    HRESULT hr = pin_->GetOutputBuffer(sample.Out(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    sample->SetActualDataLength(fill(data, sample->GetSize()));
    // SetTime takes pointers to non-const values, hence the copies. A null start leaves the sample
    // without times, even if its buffer carried some before.
    REFERENCE_TIME a = start ? *start : 0, b = stop ? *stop : 0;
    sample->SetTime(start ? &a : nullptr, stop ? &b : nullptr);
    return pin_->Send(sample.get());
}

std::vector<Quality> TimedSource::Qualities()
{
    std::lock_guard<std::mutex> guard(qualityLock_);
    return qualities_;
}

bool TimedSource::WaitForQualities(size_t count, int milliseconds)
{
    std::unique_lock<std::mutex> guard(qualityLock_);
    // The condition is tested before sleeping, so messages that came before the call count too; on
    // a timeout the result is false.
    return qualityChanged_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                    [&] { return qualities_.size() >= count; });
}

// --- EventGraph ------------------------------------------------------------------

HRESULT EventGraph::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // Both base interfaces contain an IUnknown. Answering with the IFilterGraph one each time
    // keeps the object's COM identity stable.
    if (riid == IID_IUnknown || riid == IID_IFilterGraph)
        *ppv = static_cast<IFilterGraph*>(this);
    else if (riid == IID_IMediaEventSink)
        *ppv = static_cast<IMediaEventSink*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT EventGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        events_.push_back(Event{code, param1, param2});
    }
    changed_.notify_all();
    return S_OK;
}

int EventGraph::Count(LONG code)
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(
        std::count_if(events_.begin(), events_.end(), [&](const Event& e) { return e.code == code; }));
}

bool EventGraph::WaitFor(LONG code, int count, int milliseconds)
{
    std::unique_lock<std::mutex> guard(lock_);
    // Events are never removed, so `count` is the total since the graph was made, not the number
    // of new ones.
    return changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] {
        return std::count_if(events_.begin(), events_.end(),
                             [&](const Event& e) { return e.code == code; }) >= count;
    });
}

std::vector<LONG_PTR> EventGraph::FirstParams(LONG code)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const Event& e : events_)
        if (e.code == code) return {e.param1, e.param2};
    // An empty vector means no such event yet, so wait for the event before indexing the result.
    return {};
}

// --- Clock -------------------------------------------------------------------------

ComRef<IReferenceClock> SystemClock()
{
    ComRef<IReferenceClock> clock;
    // The result is null when creation fails; the fixture asserts on it.
    CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock, clock.OutVoid());
    return clock;
}

REFERENCE_TIME Now(IReferenceClock* clock)
{
    REFERENCE_TIME t = 0;
    clock->GetTime(&t);
    return t;
}

// Windows get their messages only on the thread that created them, so this must run there. `done`
// is tested at least once, even with a limit of 0, and after the messages, so it sees their
// effects.
bool PumpUntil(const std::function<bool()>& done, int milliseconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

namespace {

constexpr const WCHAR* kOwnerClass = u"RendererTestOwner";

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

OwnerWindow::OwnerWindow()
{
    WNDCLASSW wc{};
    // The class stays registered for the process, so later windows find it and skip the
    // registration.
    if (!GetClassInfoW(nullptr, kOwnerClass, &wc)) {
        wc.lpfnWndProc = OwnerProc;
        // Green is neither red nor blue to the checks below, so an area the video has not covered
        // cannot pass for a picture.
        wc.hbrBackground = CreateSolidBrush(RGB(0, 255, 0));
        wc.lpszClassName = kOwnerClass;
        RegisterClassW(&wc);
    }
    hwnd_ = CreateWindowExW(0, kOwnerClass, u"Video Window", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
}

OwnerWindow::~OwnerWindow()
{
    if (hwnd_) DestroyWindow(hwnd_);
}

RECT OwnerWindow::Client() const
{
    RECT r{};
    GetClientRect(hwnd_, &r);
    return r;
}

COLORREF OwnerWindow::CentrePixel() const
{
    RECT r = Client();
    // The middle is found in client coordinates, then moved to screen coordinates, which the pixel
    // reader expects.
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(hwnd_, &p);
    return PlatformScreenPixel(p.x, p.y);
}

bool IsRed(COLORREF c)
{
    // The margins absorb colour conversion: full red in RGB565 may come back as 248 or 255, and
    // both pass.
    return GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60;
}
bool IsBlue(COLORREF c)
{
    return GetBValue(c) > 200 && GetRValue(c) < 60 && GetGValue(c) < 60;
}

} // namespace renderers::testing
