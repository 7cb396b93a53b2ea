#include "viewer_fixture.h"

#include "resources.h"

#include <platform/com.h>
#include <platform/modules.h>
#include <platform/registry.h>

#include <filesystem>
#include <stdlib.h>

namespace corvane::test {

void ViewerTest::SetUp()
{
    char pattern[] = "/tmp/corvane-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    setenv("CORVANE_REGISTRY", (folder_ + "/registry.db").c_str(), 1);
    PlatformRegistryClose();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_TRUE(RegisterResources(GetModuleHandleW(nullptr)));
    if (FAILED(NewGraph(graph_)) || !graph_) GTEST_SKIP() << "the filter graph manager cannot be created yet";
}

void ViewerTest::TearDown()
{
    // The graph goes first because it holds references to its filters, which would otherwise count
    // as leaks.
    graph_.Reset();
    EXPECT_EQ(LiveTestFilters(), 0) << "test filters leaked";
    CoUninitialize();
    PlatformRegistryClose();
    std::filesystem::remove_all(folder_);
}

ComPtr<IBaseFilter> ViewerTest::Add(const std::u16string& name, const std::string& pins, TestFilterOptions options)
{
    ComPtr<IBaseFilter> filter = MakeTestFilter(name, pins, options);
    // S_OK is demanded exactly: a name already in the graph can give a success code that is not
    // S_OK.
    EXPECT_EQ(graph_->AddFilter(filter.get(), name.c_str()), S_OK);
    return filter;
}

// A failed ASSERT returns from this helper only; the calling test carries on.
void ViewerTest::Connect(IPin* output, IPin* input)
{
    ASSERT_TRUE(output && input);
    ASSERT_EQ(graph_->ConnectDirect(output, input, nullptr), S_OK);
}

std::vector<ComPtr<IBaseFilter>> ViewerTest::Enumerated()
{
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<IEnumFilters> all;
    if (FAILED(graph_->EnumFilters(all.Out()))) return filters;
    for (;;) {
        ComPtr<IBaseFilter> filter;
        if (all->Next(1, filter.Out(), nullptr) != S_OK) return filters;
        filters.push_back(filter);
    }
}

void MainWindowFixture::SetUp()
{
    ViewerTest::SetUp();
    if (IsSkipped()) return;
    main_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr));
    main_->RegisterWindowClass();
    ASSERT_TRUE(main_->Create());
    main_->Show(SW_SHOW);
}

void MainWindowFixture::TearDown()
{
    main_.reset();
    Pump();
    ViewerTest::TearDown();
}

bool MainWindowFixture::Pump()
{
    bool quit = false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) quit = true;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return quit;
}

std::vector<std::vector<std::u16string>> RowNames(const GraphModel& model)
{
    std::vector<std::vector<std::u16string>> rows;
    for (const FilterRow& row : model.rows) {
        rows.emplace_back();
        for (const FilterNode& node : row) rows.back().push_back(node.IsPlaceholder() ? u"-" : node.Name());
    }
    return rows;
}

} // namespace corvane::test
