// The device manager's search over the cameras: real V4L2 devices first,
// then the synthetic cameras of CORVANE_CAMERAS.
#include "kernel_test_support.h"

#include <stdlib.h>
#include <string>
#include <vector>

namespace {

using kernel_test::KernelTest;

// Holds copies of the two names, because the search record is overwritten at each step.
struct Found {
    std::u16string legacy, device;
};

// The size field must be filled in before each call: the search refuses a record whose dwSize is
// wrong.
DEVMGR_DEVICE_INFORMATION EmptyRecord()
{
    DEVMGR_DEVICE_INFORMATION info = {};
    info.dwSize = sizeof info;
    return info;
}

// Every device a search yields, checking that it ends as published.
std::vector<Found> Search(DeviceSearchType type, const void* param)
{
    std::vector<Found> found;
    DEVMGR_DEVICE_INFORMATION info = EmptyRecord();
    HANDLE search = FindFirstDevice(type, param, &info);
    // A search that matches nothing fails at the first call, so an empty list stands for no
    // devices and not for an open search.
    if (search == INVALID_HANDLE_VALUE) {
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
        return found;
    }
    do {
        found.push_back({info.szLegacyName, info.szDeviceName});
        // A fresh record for each step keeps names of the previous device from showing through if
        // a field were left unwritten.
        info = EmptyRecord();
    } while (FindNextDevice(search, &info));
    // The last error is read before FindClose, which could change it.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(FindClose(search));
    return found;
}

std::vector<Found> Cameras()
{
    return Search(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID);
}

class DeviceSearchTest : public KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        setenv("CORVANE_CAMERAS", "0", 1);
        // Counted with the synthetic cameras switched off, so the tests can state their
        // expectations relative to whatever cameras the machine has.
        real_ = Cameras().size();
    }
    void TearDown() override
    {
        unsetenv("CORVANE_CAMERAS");
        KernelTest::TearDown();
    }

    size_t real_ = 0;
};

// Builds the name from a single digit, so number must be 1 to 9: 3 gives "CAM3:".
std::u16string Legacy(size_t number)
{
    return u"CAM" + std::u16string(1, char16_t(u'0' + number)) + u":";
}

TEST_F(DeviceSearchTest, SyntheticCamerasFollowTheRealOnes)
{
    setenv("CORVANE_CAMERAS", "2", 1);
    std::vector<Found> cameras = Cameras();
    ASSERT_EQ(cameras.size(), real_ + 2);
    // Legacy names are numbered from 1 across real and synthetic cameras together.
    for (size_t i = 0; i < cameras.size(); ++i)
        EXPECT_EQ(cameras[i].legacy, Legacy(i + 1));
    for (size_t i = 0; i < real_; ++i)
        EXPECT_EQ(cameras[i].device.rfind(u"/dev/video", 0), 0u);
    // Synthetic device names have their own numbering: with one real camera, "synthetic:1" is
    // CAM2:.
    EXPECT_EQ(cameras[real_].device, u"synthetic:1");
    EXPECT_EQ(cameras[real_ + 1].device, u"synthetic:2");
}

TEST_F(DeviceSearchTest, NoCamerasMeansNoSearch)
{
    // A real camera would make the search succeed, and the environment cannot hide it.
    if (real_ != 0) GTEST_SKIP() << "this machine has video capture devices";
    DEVMGR_DEVICE_INFORMATION info = EmptyRecord();
    EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &info), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
}

TEST_F(DeviceSearchTest, AtMostNineCamerasFitTheLegacyName)
{
    setenv("CORVANE_CAMERAS", "20", 1);
    std::vector<Found> cameras = Cameras();
    // The name has room for one digit, so the list stops at nine, real cameras included, although
    // 20 were asked for.
    ASSERT_EQ(cameras.size(), 9u);
    EXPECT_EQ(cameras.back().legacy, u"CAM9:");
}

TEST_F(DeviceSearchTest, LegacyNameFindsTheDeviceToBindTo)
{
    setenv("CORVANE_CAMERAS", "3", 1);
    // Names the second synthetic camera, whatever number the real ones push it to.
    std::u16string second = Legacy(real_ + 2);
    // The prefix is put in lower case to show that matching ignores case, while the record returns
    // the name as published.
    std::u16string lower = u"cam" + second.substr(3);
    std::vector<Found> found = Search(DeviceSearchByLegacyName, lower.c_str());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].legacy, second);
    EXPECT_EQ(found[0].device, u"synthetic:2");
    // The legacy pattern also matches the real cameras; the device pattern below matches only the
    // three synthetic ones.
    EXPECT_EQ(Search(DeviceSearchByLegacyName, u"CAM*").size(), real_ + 3);
    EXPECT_EQ(Search(DeviceSearchByDeviceName, u"synthetic:*").size(), 3u);
    EXPECT_TRUE(Search(DeviceSearchByLegacyName, u"COM1:").empty());
    // A well-formed class that no camera belongs to gives an empty search, not an argument error.
    const GUID other = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    EXPECT_TRUE(Search(DeviceSearchByGuid, &other).empty());
}

TEST_F(DeviceSearchTest, RecordSizeAndArgumentsAreChecked)
{
    setenv("CORVANE_CAMERAS", "2", 1);
    DEVMGR_DEVICE_INFORMATION info = EmptyRecord();
    // One byte short is enough to be refused: the size must not be smaller than the record.
    info.dwSize = sizeof info - 1;
    EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &info), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, nullptr), INVALID_HANDLE_VALUE);
    info = EmptyRecord();
    EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, nullptr, &info), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    HANDLE search = FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &info);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // The size is checked again at each step, and a refused step leaves the search open, as the
    // successful FindClose below shows.
    info.dwSize = 0;
    EXPECT_FALSE(FindNextDevice(search, &info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(CloseHandle(search)); // a search is closed with FindClose
    EXPECT_TRUE(FindClose(search));
    // The record is made valid again so that the closed handle is the only thing left to fail on.
    info = EmptyRecord();
    EXPECT_FALSE(FindNextDevice(search, &info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

} // namespace
