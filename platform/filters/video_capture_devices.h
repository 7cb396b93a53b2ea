// The cameras the capture filter binds to: finding one by its legacy name
// through the device manager, claiming it for one filter of this process,
// and opening it as a CaptureSource.
//
//   std::u16string device;                        // "/dev/video0", "synthetic:1"
//   HRESULT hr = FindCamera(u"CAM1:", &device);   // VFW_E_NO_CAPTURE_HARDWARE
//   auto claim = CameraClaim::Take(device);       // null: another filter has it
//   hr = OpenCamera(device, &source);
#pragma once

#include "video_capture_source.h"

#include <memory>
#include <string>

namespace stockfilters {

// The device name of the camera whose legacy name is legacyName (compared
// without case) in a search over the camera device class;
// VFW_E_NO_CAPTURE_HARDWARE when no camera has it.
HRESULT FindCamera(const std::u16string& legacyName, std::u16string* deviceName);

// One camera held by one capture filter of the process; the claim ends with
// the object. Safe from any thread.
class CameraClaim {
public:
    // Null when the camera is claimed already (or memory ran out).
    static std::unique_ptr<CameraClaim> Take(const std::u16string& deviceName);
    ~CameraClaim();
    CameraClaim(const CameraClaim&) = delete;
    CameraClaim& operator=(const CameraClaim&) = delete;

private:
    explicit CameraClaim(std::u16string deviceName) : deviceName_(std::move(deviceName)) {}
    const std::u16string deviceName_;
};

// Opens "synthetic:N" as the test pattern and anything else as a V4L2 node.
HRESULT OpenCamera(const std::u16string& deviceName, std::unique_ptr<CaptureSource>* out);

} // namespace stockfilters
