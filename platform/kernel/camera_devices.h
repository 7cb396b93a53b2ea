// The camera devices of the machine, as the device manager lists them: the
// V4L2 video capture devices, then the synthetic cameras of CORVANE_CAMERAS,
// named "CAM1:" ... "CAM9:" in that order.
#pragma once

#include <string>
#include <vector>

namespace platform::kernel {

struct CameraDevice {
    std::u16string legacy_name; // "CAM1:"
    std::u16string device_name; // "/dev/video0" or "synthetic:1"
};

constexpr int kMaxCameras = 9; // the legacy name has room for one digit

// Lists the devices now: opens every /dev/videoN and reads the setting.
std::vector<CameraDevice> ListCameras();

} // namespace platform::kernel
