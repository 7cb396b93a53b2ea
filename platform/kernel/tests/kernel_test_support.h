// Shared fixtures of the kernel tests: a scratch folder, device-path strings,
// and a base that proves every test closes the handles it opened.
#pragma once

#include "platform/kernel.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>

namespace kernel_test {

// A host path as the device's UTF-16 text (the test paths are ASCII).
inline std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A fresh folder under the temporary folder, removed with its contents.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-kernel-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    std::u16string WidePath(const std::string& name) const { return Wide(Path(name)); }
    const std::string& Root() const { return path_; }

private:
    std::string path_;
};

// Fails a test that leaves kernel handles open.
class KernelTest : public ::testing::Test {
protected:
    void SetUp() override { handles_at_start_ = PlatformKernelHandleCount(); }
    void TearDown() override
    {
        EXPECT_EQ(PlatformKernelHandleCount(), handles_at_start_) << "handles leaked";
    }

private:
    DWORD handles_at_start_ = 0;
};

} // namespace kernel_test
