// A fresh registry hive and COM for each test: CORVANE_REGISTRY points at a
// new temporary file, COM is initialised on the test thread, and the camera
// setting starts empty. ScopedHive does it for fixtures with another base.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <platform/com.h>
#include <platform/registry.h>
#include <string>
#include <unistd.h>

namespace corvane::test {

class ScopedHive {
public:
    ScopedHive()
    {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("corvane-editing-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".db");
        setenv("CORVANE_REGISTRY", path_.c_str(), 1);
        setenv("CORVANE_DEVICE_IMAGE", "off", 1);  // only what the test registers
        unsetenv("CORVANE_CAMERAS");
        PlatformRegistryClose();
        initialised_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) >= 0;
    }
    ~ScopedHive()
    {
        if (initialised_) CoUninitialize();
        PlatformRegistryClose();
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path_.string() + suffix, ignored);
    }
    ScopedHive(const ScopedHive&) = delete;
    ScopedHive& operator=(const ScopedHive&) = delete;
    bool Ready() const { return initialised_; }

private:
    std::filesystem::path path_;
    bool initialised_ = false;
};

class FreshHive : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(hive_.Ready()); }
    static void SetCameras(int n) { setenv("CORVANE_CAMERAS", std::to_string(n).c_str(), 1); }

    ScopedHive hive_;
};

} // namespace corvane::test
