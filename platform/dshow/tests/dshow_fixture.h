// Fixtures of the DirectShow object tests: COM initialised on the test's
// thread, a fresh registry hive per test, and a task-memory leak check.
#pragma once

#include <gtest/gtest.h>
#include <platform/dshow.h>
#include <string>

// COM for the test's thread; fails the test when task memory is left over.
class DShowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates a platform object of clsid as interface I (no outer object).
    template <class I> I* Create(REFCLSID clsid, REFIID iid)
    {
        I* object = nullptr;
        EXPECT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&object)),
            S_OK);
        return object;
    }

private:
    long taskBlocks_ = 0;
};

// A registry hive of its own in a temporary folder.
class HiveTest : public DShowTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::string folder_;
};

std::u16string GuidString(REFGUID guid);
