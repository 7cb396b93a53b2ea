// Fixtures of the viewer's tests: COM on the test's thread, a fresh registry
// hive per test, the viewer's resources registered under the program's
// instance, a filter graph manager made the way the viewer makes it, and
// helpers that add test filters to it and connect them; and the main window.
#pragma once

#include "graph_control.h"
#include "graph_model.h"
#include "main_window.h"
#include "test_filters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

class ViewerTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a test filter named name with the given pins (see test_filters.h).
    ComPtr<IBaseFilter> Add(const std::u16string& name, const std::string& pins, TestFilterOptions options = {});
    void Connect(IPin* output, IPin* input);
    // The graph's filters in its enumeration order.
    std::vector<ComPtr<IBaseFilter>> Enumerated();

    GraphRef graph_;

private:
    std::string folder_;
};

// The main window in the test's process, created and shown; the
// single-instance search is left out (other viewers may be running).
class MainWindowFixture : public ViewerTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Handles what is queued; true when a quit message came.
    static bool Pump();
    void Command(UINT id) { SendMessageW(main_->Handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    std::unique_ptr<MainWindow> main_;
};

// The names of the model's rows; a placeholder is "-".
std::vector<std::vector<std::u16string>> RowNames(const GraphModel& model);

} // namespace corvane::test
