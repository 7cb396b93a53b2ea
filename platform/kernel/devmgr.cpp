// The device manager's search over the camera devices.
#include "platform/devmgr.h"

#include "kernel/camera_devices.h"
#include "kernel/handle_table.h"
#include "kernel/text_match.h"

#include <algorithm>
#include <atomic>

namespace platform::kernel {
namespace {

// Answers device searches from a snapshot of the camera list. FindFirstDevice checks its
// arguments, filters the list through Matches and keeps the hits in a DeviceSearch behind a
// handle; FindNextDevice looks that object up and takes one device per call. Cameras that come or
// go later do not change a running search.
class DeviceSearch : public KernelObject {
public:
    static constexpr HandleKind kKind = HandleKind::DeviceSearch;

    explicit DeviceSearch(std::vector<CameraDevice> devices)
        : KernelObject(kKind), devices_(std::move(devices))
    {
    }

    const CameraDevice* Next()
    {
        // The atomic step gives concurrent callers different devices. The index keeps growing past
        // the end, so calls after the last device go on returning null.
        size_t index = next_.fetch_add(1);
        return index < devices_.size() ? &devices_[index] : nullptr;
    }

private:
    const std::vector<CameraDevice> devices_;
    std::atomic<size_t> next_{0};
};

bool ValidRecord(const DEVMGR_DEVICE_INFORMATION* info)
{
    if (info && info->dwSize >= sizeof(DEVMGR_DEVICE_INFORMATION)) return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

template <size_t N> void CopyName(WCHAR (&to)[N], const std::u16string& from)
{
    // Longer names are cut to leave room for the terminator: with N = 8, a name of 10 units keeps
    // its first 7.
    size_t n = std::min(from.size(), N - 1);
    std::copy_n(from.begin(), n, to);
    to[n] = 0;
}

void Fill(DEVMGR_DEVICE_INFORMATION* info, const CameraDevice& device)
{
    // The size belongs to the caller and has to survive the clearing of the record, because
    // ValidRecord checks it again when the same record is passed to FindNextDevice.
    DWORD size = info->dwSize;
    *info = {};
    info->dwSize = size;
    CopyName(info->szLegacyName, device.legacy_name);
    CopyName(info->szDeviceName, device.device_name);
}

// Whether a device answers the search; a GUID search asks for a class, and
// every device here is a camera.
bool Matches(DeviceSearchType type, LPCVOID param, const CameraDevice& device)
{
    switch (type) {
    case DeviceSearchByLegacyName:
        return MatchWildcard(static_cast<LPCWSTR>(param), device.legacy_name);
    case DeviceSearchByDeviceName:
        return MatchWildcard(static_cast<LPCWSTR>(param), device.device_name);
    case DeviceSearchByBusName:
        return false; // no bus names
    case DeviceSearchByGuid:
        // The parameter is dereferenced without a check; FindFirstDevice has already refused null
        // for this search type.
        return *static_cast<const GUID*>(param) == DEVCLASS_CAMERA_GUID;
    case DeviceSearchByParent:
        return false; // no device has a parent
    }
    return false;
}

} // namespace
} // namespace platform::kernel

using namespace platform::kernel;

PLATFORM_API HANDLE FindFirstDevice(DeviceSearchType searchType, LPCVOID pvSearchParam,
                                    PDEVMGR_DEVICE_INFORMATION pdi)
{
    if (!ValidRecord(pdi)) return INVALID_HANDLE_VALUE;
    // A parent search never reads the parameter, so null is accepted there; it matches nothing and
    // ends in ERROR_NO_MORE_ITEMS.
    bool needs_param = searchType != DeviceSearchByParent;
    if (searchType < DeviceSearchByLegacyName || searchType > DeviceSearchByParent ||
        (needs_param && !pvSearchParam)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<CameraDevice> found;
    for (CameraDevice& device : ListCameras())
        if (Matches(searchType, pvSearchParam, device)) found.push_back(std::move(device));
    if (found.empty()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<DeviceSearch>(std::move(found));
    // The list is known not to be empty, so Next cannot return null here. This has to come before
    // the move below, which leaves search empty.
    Fill(pdi, *search->Next());
    HANDLE handle = HandleTable::Insert(std::move(search));
    return handle ? handle : INVALID_HANDLE_VALUE;
}

PLATFORM_API BOOL FindNextDevice(HANDLE h, PDEVMGR_DEVICE_INFORMATION pdi)
{
    auto search = Lookup<DeviceSearch>(h);
    // The record is checked before Next is called, so a bad record does not use up a device.
    if (!search || !ValidRecord(pdi)) return FALSE;
    const CameraDevice* device = search->Next();
    if (!device) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    Fill(pdi, *device);
    return TRUE;
}
