// VideoCaptureFilter and its pin: binding to a camera, types, states.
#include "video_capture.h"

#include <algorithm>
#include <new>
#include <platform/oleauto.h>

namespace stockfilters {
namespace {

// Connects a camera to a DirectShow output pin. Load reads a camera name and Bind turns it into a
// claimed, opened source, whose formats decide what the pin offers and accepts. Once connected,
// the pin's media type is matched back to a format by ChosenFormat, which sizes the buffers and
// tells Pause how to start the camera. Pause brings up camera, allocator and capture thread in
// that order, and Stop ends the thread before the camera. An unbound filter has no formats, so its
// pin accepts no type.
const REGPINTYPES kCaptureTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565}};
const REGFILTERPINS kCapturePins[] = {
    {const_cast<LPWSTR>(u"Capture"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kCaptureTypes},
};

// Formats returns a reference, so the unbound case needs a list that outlives the call.
const std::vector<CaptureFormat> kNoFormats;

} // namespace

// Holds pointers into the tables above, which therefore have static lifetime as well.
const framework::FilterSetup VideoCaptureFilter::kSetup = {&CLSID_VideoCapture, u"Video Capture",
                                                           MERIT_DO_NOT_USE, 1, kCapturePins};

// --- The pin -------------------------------------------------------------------------

VideoCapturePin::VideoCapturePin(VideoCaptureFilter* filter, framework::CriticalSection* lock)
    : OutputPinBase(filter, lock, u"Capture"), capture_(filter)
{
}

HRESULT VideoCapturePin::InnerQueryInterface(REFIID riid, void** ppv)
{
    // The counters are a member of the pin, not a base class, so the interface pointer comes from
    // drops_.
    if (riid == IID_IAMDroppedFrames) return ReturnInterface(static_cast<IAMDroppedFrames*>(&drops_), ppv);
    return OutputPinBase::InnerQueryInterface(riid, ppv);
}

HRESULT VideoCapturePin::TestType(const AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    // Rebuilds each offered type and compares it whole, so a type that differs in a detail from
    // what ProposeType hands out is refused.
    for (const CaptureFormat& format : capture_->Formats()) {
        framework::MediaTypeRecord offered;
        MakeCaptureType(format, &offered);
        if (offered.Equals(*mt)) return S_OK;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT VideoCapturePin::ProposeType(int index, framework::MediaTypeRecord* mt)
{
    const std::vector<CaptureFormat>& formats = capture_->Formats();
    // The sign is tested before the cast, which would turn -1 into a huge index. With one format,
    // index 0 yields a type and index 1 ends the list.
    if (index < 0 || static_cast<size_t>(index) >= formats.size()) return VFW_S_NO_MORE_ITEMS;
    MakeCaptureType(formats[static_cast<size_t>(index)], mt);
    return S_OK;
}

HRESULT VideoCapturePin::SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    CaptureFormat format;
    // The buffer size depends on the format, so the media type must be settled before buffers are
    // negotiated.
    if (!capture_->ChosenFormat(&format)) return VFW_E_NOT_CONNECTED;
    ALLOCATOR_PROPERTIES wanted = *request;
    // The downstream request can raise these values but not lower them: asked for 1 buffer of 0
    // bytes, with a 50688-byte picture, it sets 4 buffers of 50688. An alignment of 0 becomes 1.
    wanted.cBuffers = std::max(request->cBuffers, VideoCaptureFilter::kMinBuffers);
    wanted.cbBuffer = std::max(request->cbBuffer, format.ImageSize());
    wanted.cbAlign = std::max<LONG>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr)) return hr;
    // The allocator may grant less than was wanted. Fewer buffers are tolerated down to one, but a
    // buffer too small for a picture is not.
    return actual.cBuffers >= 1 && actual.cbBuffer >= format.ImageSize() ? S_OK : E_FAIL;
}

// --- The filter ------------------------------------------------------------------------

framework::ComObjectBase* VideoCaptureFilter::Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) VideoCaptureFilter(outer);
    // The constructor cannot return an error, so a null pin is its signal. The filter is still
    // returned along with the failure code and remains the caller's to dispose of.
    if (filter && !filter->pin_) *hr = E_OUTOFMEMORY;
    return filter;
}

VideoCaptureFilter::VideoCaptureFilter(IUnknown* outer) : FilterBase(outer, &filterLock_, CLSID_VideoCapture)
{
    // Filter and pin share one lock, so state and connection are guarded together.
    pin_ = new (std::nothrow) VideoCapturePin(this, &filterLock_);
}

VideoCaptureFilter::~VideoCaptureFilter()
{
    // The thread has to be gone before the source it reads is stopped and before the pin, which
    // holds its frame counters, is deleted.
    stream_.RequestStop();
    stream_.Join();
    if (source_) source_->Stop();
    delete pin_;
}

HRESULT VideoCaptureFilter::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IPersistPropertyBag) return ReturnInterface(static_cast<IPersistPropertyBag*>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags) return ReturnInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return FilterBase::InnerQueryInterface(riid, ppv);
}

framework::PinBase* VideoCaptureFilter::PinAt(int index)
{
    return index == 0 ? pin_ : nullptr;
}

const std::vector<CaptureFormat>& VideoCaptureFilter::Formats() const
{
    // The list belongs to the source, which is never replaced once bound, so the reference stays
    // valid as long as the filter.
    return source_ ? source_->Formats() : kNoFormats;
}

bool VideoCaptureFilter::ChosenFormat(CaptureFormat* format) const
{
    if (!pin_->IsConnected()) return false;
    for (const CaptureFormat& candidate : Formats()) {
        framework::MediaTypeRecord type;
        MakeCaptureType(candidate, &type);
        // The first match wins. If none matches, the result is false and *format is left
        // untouched.
        if (!type.Equals(pin_->MediaType())) continue;
        *format = candidate;
        return true;
    }
    return false;
}

// --- States --------------------------------------------------------------------------------

HRESULT VideoCaptureFilter::Pause()
{
    framework::LockGuard guard(&filterLock_);
    CaptureFormat format;
    // Coming from running, or with no usable connection, only the state changes and the camera is
    // not started. Past this line source_ cannot be null, since a chosen format comes from its
    // list.
    if (!IsStopped() || !ChosenFormat(&format)) return PauseBase();
    // The camera starts first, so a device that refuses leaves the filter stopped with nothing to
    // undo.
    HRESULT hr = source_->Start(format);
    if (FAILED(hr)) return hr;
    hr = PauseBase(); // commits the allocator
    // The thread comes last because it needs a started camera and a committed allocator.
    if (SUCCEEDED(hr)) hr = stream_.Start(source_.get(), format);
    if (FAILED(hr)) {
        // Undoes both earlier steps, so a failed Pause leaves the filter stopped and the camera
        // off.
        FilterBase::Stop();
        source_->Stop();
    }
    return hr;
}

HRESULT VideoCaptureFilter::Stop()
{
    framework::LockGuard guard(&filterLock_);
    // Requested before the decommit, so a thread woken by it finds the request already made and
    // does not carry on.
    stream_.RequestStop();
    HRESULT hr = FilterBase::Stop(); // decommits: a thread waiting for a buffer is let go
    // Waits with the filter lock held, so the capture thread must never wait for that lock, or
    // both would hang.
    stream_.Join();
    if (source_) source_->Stop();
    return hr;
}

HRESULT VideoCaptureFilter::GetState(DWORD timeout, FILTER_STATE* state)
{
    HRESULT hr = FilterBase::GetState(timeout, state);
    // Replaces any success code in pause, including an intermediate one. After a failure *state is
    // not read.
    return SUCCEEDED(hr) && *state == State_Paused ? VFW_S_CANT_CUE : hr;
}

// --- IPersistPropertyBag ---------------------------------------------------------------------

HRESULT VideoCaptureFilter::Load(IPropertyBag* bag, IErrorLog* log)
{
    if (!bag) return E_POINTER;
    VARIANT value;
    VariantInit(&value);
    // The preset type tells the bag that a string is wanted.
    value.vt = VT_BSTR;
    HRESULT hr = bag->Read(kVideoCaptureDeviceProperty, &value, log);
    if (FAILED(hr)) return hr;
    // The bag may still answer with another type, and a null BSTR is how an empty string can
    // arrive; both are refused.
    if (value.vt != VT_BSTR || !value.bstrVal) {
        VariantClear(&value);
        return E_INVALIDARG;
    }
    // Copied by its stored length before VariantClear frees the string.
    std::u16string name(value.bstrVal, SysStringLen(value.bstrVal));
    VariantClear(&value);
    return Bind(name);
}

HRESULT VideoCaptureFilter::Bind(const std::u16string& legacyName)
{
    framework::LockGuard guard(&filterLock_);
    if (source_) return E_UNEXPECTED; // bound for life
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    std::u16string device;
    HRESULT hr = FindCamera(legacyName, &device);
    if (FAILED(hr)) return hr;
    // Claimed before opening, so two filters in this process cannot both open the camera. If
    // opening fails, the local claim is released on return.
    std::unique_ptr<CameraClaim> claim = CameraClaim::Take(device);
    if (!claim) return HRESULT_FROM_WIN32(ERROR_BUSY);
    std::unique_ptr<CaptureSource> source;
    hr = OpenCamera(device, &source);
    if (FAILED(hr)) return hr;
    // Members change only after every step has succeeded, so a failed Bind leaves the filter
    // unbound and Load may be tried again.
    cameraName_ = legacyName;
    claim_ = std::move(claim);
    source_ = std::move(source);
    return S_OK;
}

HRESULT VideoCaptureFilter::Save(IPropertyBag* bag, BOOL, BOOL)
{
    if (!bag) return E_POINTER;
    framework::LockGuard guard(&filterLock_);
    if (!source_) return E_UNEXPECTED;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    // Writes back the name Load was given, not the device it led to, so a later Load repeats the
    // search.
    value.bstrVal = SysAllocStringLen(cameraName_.data(), static_cast<UINT>(cameraName_.size()));
    if (!value.bstrVal) return E_OUTOFMEMORY;
    HRESULT hr = bag->Write(kVideoCaptureDeviceProperty, &value);
    // The string is still owned here after Write, whether that succeeded or not.
    VariantClear(&value);
    return hr;
}

} // namespace stockfilters
