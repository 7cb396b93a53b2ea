// A fresh registry hive and DllMain log per test, COM initialised on the
// test's thread, and helpers to register and watch the test server.
#pragma once

#include "testserver/testserver.h"

#include <gtest/gtest.h>
#include <platform/com.h>
#include <string>

class ComTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 = moduleName.
    static void RegisterServer(REFCLSID clsid, const std::u16string& moduleName);
    // The DllMain calls of the test server so far: 'A' attach, 'D' detach.
    std::string DllMainLog() const;
    static bool ServerLoaded();
    // Live objects and factories of the loaded test server.
    static LONG ServerLiveObjects();

    std::string folder_;
};
