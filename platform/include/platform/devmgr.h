// The device manager's search: FindFirstDevice, FindNextDevice, FindClose.
//
// The devices are the cameras of the machine: first the V4L2 video capture
// devices (/dev/videoN that answer VIDIOC_QUERYCAP with video capture, in
// number order), then the synthetic cameras that the setting CORVANE_CAMERAS
// asks for. They are named "CAM1:", "CAM2:", ... in that order in
// szLegacyName, at most nine of them (the name has room for one digit);
// szDeviceName holds the V4L2 path ("/dev/video0") or "synthetic:N" (N from 1),
// which the capture filter binds to: it finds a camera's record from its
// legacy name with DeviceSearchByLegacyName. Name searches allow the wildcards
// '*' and '?' and ignore case. The caller sets dwSize to the record's sizeof
// before every call. The devices are listed when the search starts.
#pragma once

#include "platform/handles.h"

enum DeviceSearchType {
    DeviceSearchByLegacyName,
    DeviceSearchByDeviceName,
    DeviceSearchByBusName,
    DeviceSearchByGuid,
    DeviceSearchByParent,
};

struct DEVMGR_DEVICE_INFORMATION {
    DWORD dwSize;
    HANDLE hDevice;
    HANDLE hParentDevice;
    WCHAR szLegacyName[6];
    WCHAR szDeviceKey[MAX_PATH];
    WCHAR szDeviceName[MAX_PATH];
    WCHAR szBusName[MAX_PATH];
};
using PDEVMGR_DEVICE_INFORMATION = DEVMGR_DEVICE_INFORMATION*;

// The camera device class.
DEFINE_GUID(DEVCLASS_CAMERA_GUID, 0xCB998A05, 0x122C, 0x4166, 0x84, 0x6A, 0x93, 0x3E, 0x4D, 0x7E, 0x3C, 0x86);

// pvSearchParam: a WCHAR string for the name searches, a GUID pointer for
// DeviceSearchByGuid, the parent's handle for DeviceSearchByParent. Returns
// the search and the first device, or INVALID_HANDLE_VALUE with
// ERROR_NO_MORE_ITEMS when nothing matches (ERROR_INVALID_PARAMETER for a bad
// record or parameter).
PLATFORM_API HANDLE FindFirstDevice(DeviceSearchType searchType, LPCVOID pvSearchParam,
                                    PDEVMGR_DEVICE_INFORMATION pdi);
// FALSE with ERROR_NO_MORE_ITEMS after the last device.
PLATFORM_API BOOL FindNextDevice(HANDLE h, PDEVMGR_DEVICE_INFORMATION pdi);
