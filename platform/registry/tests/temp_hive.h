// Test support: a fresh registry hive in a temporary folder for each test, and
// short helpers for the calls the tests repeat.
#pragma once

#include "platform/errors.h"
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace registry_test {

// Points CORVANE_REGISTRY at <tmp>/registry.db and closes the previous hive;
// removes the folder afterwards.
class TempHive : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Closes the hive so that the next call opens the file anew.
    void Reopen() { PlatformRegistryClose(); }
    // Uses another file of the same folder as the hive.
    void UseHive(const std::string& name);

    std::string dir_;
    std::string path_;
};

// Creates (or opens) root\path; fails the test when it cannot.
HKEY CreateKey(HKEY root, const char16_t* path);
// A REG_SZ with its terminator, as callers pass it.
LONG SetString(HKEY key, const char16_t* name, std::u16string_view text);
// The REG_SZ value as stored, without its terminator; empty when missing.
std::u16string GetString(HKEY key, const char16_t* name);
// Every subkey name of key, in enumeration order.
std::vector<std::u16string> SubKeys(HKEY key);
bool KeyExists(HKEY root, const char16_t* path);

std::string Narrow(std::u16string_view text);

} // namespace registry_test
