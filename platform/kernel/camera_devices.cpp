/*
 * Builds the camera list: real V4L2 capture nodes first, in node order, then synthetic entries up
 * to the CAMERAS setting. Both kinds share one limit, kMaxCameras, and take their names from the
 * list's current size, so numbering has no gaps when a node is skipped.
 */
#include "kernel/camera_devices.h"

#include "kernel/settings.h"
#include "kernel/text_convert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::kernel {
namespace {

bool IsVideoCapture(const std::string& path)
{
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    v4l2_capability caps = {};
    bool ok = ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
    close(fd);
    if (!ok) return false;
    // capabilities describes the whole device and device_caps this node, so a camera's non-capture
    // nodes are left out.
    uint32_t device_caps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    return device_caps & V4L2_CAP_VIDEO_CAPTURE;
}

// The numbers N of /dev/videoN, in order.
std::vector<int> VideoNodeNumbers()
{
    std::vector<int> numbers;
    DIR* dir = opendir("/dev");
    if (!dir) return numbers;
    while (dirent* item = readdir(dir)) {
        const char* name = item->d_name;
        if (std::strncmp(name, "video", 5) != 0 || !name[5]) continue;
        char* end = nullptr;
        long number = std::strtol(name + 5, &end, 10);
        if (*end == '\0' && number >= 0) numbers.push_back(int(number));
    }
    closedir(dir);
    // readdir gives no fixed order; sorting as numbers puts video2 before video10.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::u16string LegacyName(size_t index)
{
    // One digit is added to '1': index 0 gives CAM1:, and the index must stay below 9.
    return u"CAM" + std::u16string(1, char16_t(u'1' + index)) + u":";
}

} // namespace

std::vector<CameraDevice> ListCameras()
{
    std::vector<CameraDevice> cameras;
    for (int number : VideoNodeNumbers()) {
        if (cameras.size() == kMaxCameras) break;
        std::string path = "/dev/video" + std::to_string(number);
        if (IsVideoCapture(path)) cameras.push_back({LegacyName(cameras.size()), ToUtf16(path)});
    }
    int synthetic = SettingInt("CAMERAS", 0);
    // With one real camera and CAMERAS = 2, synthetic:1 becomes CAM2:.
    for (int i = 1; i <= synthetic && cameras.size() < kMaxCameras; ++i)
        cameras.push_back({LegacyName(cameras.size()), ToUtf16("synthetic:" + std::to_string(i))});
    return cameras;
}

} // namespace platform::kernel
