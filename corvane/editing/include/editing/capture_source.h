// The camera entries of the filter catalogue. The platform's generic video
// capture filter (CLSID_VideoCapture) must be told its camera before it works:
// it reads the device's legacy name from the property "VCapName" of a bag
// handed to IPersistPropertyBag::Load. So the catalogue does not list that
// filter itself; it ends with one CaptureDeviceItem per camera that the device
// manager's search finds, named "Video Capture " + the legacy name ("CAM1:"),
// whose GetItemObject creates the filter bound to that camera.
//
//   ComPtr<INamedItem> camera;
//   HANDLE search = CameraSearch::Start(camera.Out());   // INVALID_HANDLE_VALUE: none
//   while (...) CameraSearch::Continue(search, camera.Out());
//   CameraSearch::Close(search);
#pragma once

#include <editing/object_item.h>
#include <platform/kernel.h>

namespace corvane {

class CaptureDeviceItem : public ObjectItem {
public:
    static HRESULT Create(LPCWSTR deviceName, INamedItem** item);

    // A new capture filter bound to this camera (CreateCaptureFilter).
    STDMETHODIMP GetItemObject(IUnknown** object) override;
    LPCWSTR DeviceName() const { return device_.c_str(); }

private:
    explicit CaptureDeviceItem(std::u16string device);

    std::u16string device_;
};

// The device manager's search over the camera class.
struct CameraSearch {
    // The search handle and the first camera's item, or INVALID_HANDLE_VALUE
    // and no item when there is no camera (the search is then closed).
    static HANDLE Start(INamedItem** first);
    // The next camera's item: S_OK, or S_FALSE when there are no more.
    static HRESULT Continue(HANDLE search, INamedItem** next);
    static void Close(HANDLE search);
};

// Creates the video capture filter, loads it from a bag whose "VCapName" is
// deviceName (VT_BSTR), and hands out its IUnknown. Returns the failure of
// creation, E_NOINTERFACE without IPersistPropertyBag, or the failure of Load.
HRESULT CreateCaptureFilter(LPCWSTR deviceName, IUnknown** filter);

// Tells a capture filter (of any class with IPersistPropertyBag) its camera,
// as CreateCaptureFilter does after creating one.
HRESULT BindCaptureDevice(IUnknown* filter, LPCWSTR deviceName);

// The camera a filter is bound to, as its IPersistPropertyBag::Save writes
// "VCapName": S_OK with the name, S_FALSE (and an empty name) for a filter
// that is no capture filter or is bound to no camera.
HRESULT ReadCaptureDevice(IUnknown* filter, std::u16string* deviceName);

} // namespace corvane
