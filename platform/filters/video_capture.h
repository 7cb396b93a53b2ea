// VideoCaptureFilter: the camera's video capture filter
// (CLSID_VideoCapture, "Video Capture"), a live source with one output pin,
// "Capture".
//
// It is told its camera through IPersistPropertyBag::Load, which reads
// "VCapName" (a legacy name such as "CAM1:", VT_BSTR), finds that camera
// through the device manager's search of the camera class and binds to it
// for the filter's life. Load answers VFW_E_NO_CAPTURE_HARDWARE for a name no
// camera has, HRESULT_FROM_WIN32(ERROR_BUSY) for a camera another capture
// filter of this process holds (or, for V4L2, another program is streaming
// from), and E_UNEXPECTED once the filter is bound.
//
// The pin offers the camera's pictures (the synthetic camera: RGB565
// 176 x 144 at 15 frames a second). Pause starts the camera and the capture
// thread (CaptureStream), which delivers only while running; GetState in
// pause answers VFW_S_CANT_CUE, as live sources do. Stop ends the thread.
// The pin answers IAMDroppedFrames (CaptureDrops).
// Registered with MERIT_DO_NOT_USE: intelligent connect never inserts it.
//
// Locks: the filter lock guards the state, the pin's connection and the
// binding (which Load changes only while stopped and unconnected); the
// capture thread reads the binding between Pause and Stop without it.
#pragma once

#include "video_capture_devices.h"
#include "video_capture_drops.h"
#include "video_capture_source.h"
#include "video_capture_stream.h"

#include <framework/filter_base.h>
#include <framework/output_pin_base.h>
#include <memory>
#include <string>

namespace stockfilters {

class VideoCaptureFilter;

class VideoCapturePin final : public framework::OutputPinBase {
public:
    VideoCapturePin(VideoCaptureFilter* filter, framework::CriticalSection* lock);

    // Exactly the types it offers.
    HRESULT TestType(const AM_MEDIA_TYPE* mt) override;
    HRESULT ProposeType(int index, framework::MediaTypeRecord* mt) override;
    HRESULT SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // IAMDroppedFrames besides the pin's own interfaces.
    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;

    // The account of delivered and dropped frames, kept by the capture thread.
    CaptureDrops& Drops() { return drops_; }

private:
    VideoCaptureFilter* const capture_;
    CaptureDrops drops_{static_cast<IPin*>(this)};
};

class VideoCaptureFilter final : public framework::FilterBase,
                                 public IPersistPropertyBag,
                                 public IAMFilterMiscFlags {
public:
    static constexpr LONG kMinBuffers = 4;

    // The class table's creation function.
    static framework::ComObjectBase* Create(IUnknown* outer, HRESULT* hr);

    // Registration: MERIT_DO_NOT_USE, one output of RGB565 video.
    static const framework::FilterSetup kSetup;

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;
    int PinCount() override { return 1; }
    framework::PinBase* PinAt(int index) override;
    const framework::FilterSetup* SetupData() override { return &kSetup; }

    VideoCapturePin* CapturePin() const { return pin_; }
    // The bound camera's formats (none before Load); filter lock held.
    const std::vector<CaptureFormat>& Formats() const;
    // The format the pin's media type names; false when unconnected.
    bool ChosenFormat(CaptureFormat* format) const;

    FRAMEWORK_DELEGATE_UNKNOWN

    // IPersist, of both tables.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override { return FilterBase::GetClassID(clsid); }
    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* state) override;
    // IPersistPropertyBag
    HRESULT STDMETHODCALLTYPE InitNew() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Load(IPropertyBag* bag, IErrorLog* log) override;
    HRESULT STDMETHODCALLTYPE Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;
    // IAMFilterMiscFlags
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

private:
    explicit VideoCaptureFilter(IUnknown* outer);
    // Ends the capture thread and frees the camera, on the releasing thread.
    ~VideoCaptureFilter() override;

    HRESULT Bind(const std::u16string& legacyName);

    framework::CriticalSection filterLock_;
    VideoCapturePin* pin_ = nullptr;
    std::u16string cameraName_;
    std::unique_ptr<CameraClaim> claim_;
    std::unique_ptr<CaptureSource> source_;
    CaptureStream stream_{this};
};

} // namespace stockfilters
