/*
 * Sets up and takes down what one test needs, in a strict order: hive, COM, module and its
 * registration, then the graph. TearDown releases the graph first, makes its leak checks while the
 * module is still loaded, and then undoes the rest, with the hive last. A test that keeps
 * references in members has to drop them before this TearDown runs.
 */
#include "graph_fixture.h"

namespace graphtest {

void GraphTest::SetUp()
{
    hive_ = std::make_unique<TemporaryHive>();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    library_ = std::make_unique<TestFilterLibrary>();
    ASSERT_EQ(library_->Register(), S_OK);
    // Counted after registration and before the graph exists, so whatever creating the graph
    // allocates must be freed again.
    taskBlocks_ = PlatformTaskMemBlockCount();
    graph_ = CreateGraph();
    ASSERT_TRUE(graph_);
}

void GraphTest::TearDown()
{
    graph_.Reset();
    // TearDown also runs after a failed assertion in SetUp, when there may be no library yet.
    if (library_) {
        EXPECT_EQ(library_->CanUnloadNow(), S_OK) << "test filters left alive";
    }
    EXPECT_EQ(PlatformTaskMemBlockCount(), taskBlocks_) << "task memory left over";
    library_.reset();
    CoUninitialize();
    hive_.reset();
}

ComRef<IBaseFilter> GraphTest::Add(REFCLSID clsid, const char16_t* name)
{
    ComRef<IBaseFilter> filter = CreateFilter(clsid);
    EXPECT_TRUE(filter);
    if (filter) {
        EXPECT_TRUE(SUCCEEDED(graph_->AddFilter(filter.get(), name)));
    }
    return filter;
}

ComRef<IBaseFilter> GraphTest::LoadedSource(const std::string& text)
{
    ComRef<IBaseFilter> source = CreateFilter(CLSID_GraphTestSource);
    auto file = Query<IFileSourceFilter>(source.get(), IID_IFileSourceFilter);
    EXPECT_TRUE(file);
    // The counter gives source1.gts, source2.gts and so on, so a second source does not overwrite
    // the first one's file.
    const std::u16string path = hive_->WriteFile("source" + std::to_string(++files_) + ".gts", text);
    if (file) {
        EXPECT_EQ(file->Load(path.c_str(), nullptr), S_OK);
    }
    return source;
}

int GraphTest::CountOf(REFCLSID clsid)
{
    int n = 0;
    for (const ComRef<IBaseFilter>& f : FiltersOf(graph_.get()))
        n += ClassOf(f.get()) == clsid;
    return n;
}

std::pair<GUID, GUID> ConnectionType(IPin* pin)
{
    AM_MEDIA_TYPE mt{};
    if (!pin || pin->ConnectionMediaType(&mt) != S_OK) return {GUID_NULL, GUID_NULL};
    std::pair<GUID, GUID> type{mt.majortype, mt.subtype};
    // The format block and pUnk belong to the caller; a block left here would show up in
    // TearDown's task memory count.
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
    return type;
}

} // namespace graphtest
