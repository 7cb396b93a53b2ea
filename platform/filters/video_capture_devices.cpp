// Camera lookup, claims and opening.
#include "video_capture_devices.h"

#include "video_capture_synthetic.h"
#include "video_capture_v4l2.h"

#include <mutex>
#include <new>
#include <platform/kernel.h>
#include <set>

namespace stockfilters {
namespace {

// Finds a camera's device name by its legacy name, keeps two filters of the process from holding
// the same one, and opens it. FindCamera yields the device name that both CameraClaim::Take and
// OpenCamera expect. Claims live in one process-wide set under a mutex: Take inserts the name and
// the claim's destructor erases it. OpenCamera does not look for a claim, so the caller takes one
// first.
constexpr std::u16string_view kSyntheticPrefix = u"synthetic:";

std::mutex g_claimLock; // guards g_claimed
std::set<std::u16string> g_claimed;

// The UTF-8 form of a device path (the search gives ASCII paths).
std::string Narrow(const std::u16string& text)
{
    std::string out;
    // With length -1 the count includes the terminating null: "/dev/video0" gives 12, and the last
    // resize cuts it to 11. A count of 0 is a failure and 1 an empty string.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return out;
    out.resize(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), bytes, nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes - 1));
    return out;
}

DEVMGR_DEVICE_INFORMATION EmptyRecord()
{
    DEVMGR_DEVICE_INFORMATION info{};
    info.dwSize = sizeof info;
    return info;
}

} // namespace

HRESULT FindCamera(const std::u16string& legacyName, std::u16string* deviceName)
{
    DEVMGR_DEVICE_INFORMATION info = EmptyRecord();
    HANDLE search = FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &info);
    if (search == INVALID_HANDLE_VALUE) return VFW_E_NO_CAPTURE_HARDWARE;
    HRESULT hr = VFW_E_NO_CAPTURE_HARDWARE;
    do {
        if (lstrcmpiW(info.szLegacyName, legacyName.c_str()) == 0) {
            *deviceName = info.szDeviceName;
            hr = S_OK;
            break;
        }
        info = EmptyRecord();
    } while (FindNextDevice(search, &info));
    FindClose(search);
    return hr;
}

std::unique_ptr<CameraClaim> CameraClaim::Take(const std::u16string& deviceName)
{
    {
        // Locked in its own block: the mutex is not recursive, and the failure path below locks it
        // again.
        std::lock_guard<std::mutex> guard(g_claimLock);
        if (!g_claimed.insert(deviceName).second) return nullptr;
    }
    std::unique_ptr<CameraClaim> claim(new (std::nothrow) CameraClaim(deviceName));
    if (!claim) {
        std::lock_guard<std::mutex> guard(g_claimLock);
        g_claimed.erase(deviceName);
    }
    return claim;
}

CameraClaim::~CameraClaim()
{
    std::lock_guard<std::mutex> guard(g_claimLock);
    g_claimed.erase(deviceName_);
}

HRESULT OpenCamera(const std::u16string& deviceName, std::unique_ptr<CaptureSource>* out)
{
    if (deviceName.starts_with(kSyntheticPrefix)) {
        int number = 0;
        for (char16_t c : deviceName.substr(kSyntheticPrefix.size())) {
            // The bound is tested before each digit is added, so 10009 is the largest number
            // accepted and the int cannot overflow; no digits at all means camera 0.
            if (c < u'0' || c > u'9' || number > 1000) return VFW_E_NO_CAPTURE_HARDWARE;
            number = number * 10 + (c - u'0');
        }
        out->reset(new (std::nothrow) SyntheticCamera(number));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    return V4l2Camera::Open(Narrow(deviceName), out);
}

} // namespace stockfilters
