// Fixture of the stock filters' tests: COM on the test's thread, a registry
// hive of its own in a temporary folder, stockfilters.dll loaded for the
// test, and a task-memory leak check at the end. Filters are made through the
// module's own class factory, so a test of a filter does not depend on the
// registration that the device image writes (tested on its own).
//
// Media come from the folder in CORVANE_MEDIA (scripts/make-media.sh).
#pragma once

#include "stock_clsids.h"

#include <framework/com_ref.h>
#include <gtest/gtest.h>
#include <platform/dshow.h>
#include <platform/kernel.h>
#include <string>
#include <vector>

namespace stockfilters::testing {

using framework::ComRef;

// The path of a sample file (or of name itself when it has a folder), as
// the filters take it.
std::u16string MediaPath(const std::string& name);
std::string MediaFolder();

// Every pin of a filter, in its order.
std::vector<ComRef<IPin>> PinsOf(IBaseFilter* filter);
std::u16string PinName(IPin* pin);

class StockFilterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ComRef<IBaseFilter> Create(REFCLSID clsid);
    // A new splitter that has loaded the file MediaPath(name).
    ComRef<IBaseFilter> LoadSplitter(const std::string& name);
    std::string Folder() const { return folder_; }

private:
    std::string folder_;
    HMODULE module_ = nullptr;
    long taskBlocks_ = 0;
};

} // namespace stockfilters::testing
