// GraphTest: one filter graph per test over a fresh hive with the test filters
// registered. TearDown releases the graph and then requires that every test
// filter is gone (the library answers DllCanUnloadNow S_OK) and that task
// memory is back where it started, so every test also checks that the graph
// released what it held.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "graph_environment.h"

namespace graphtest {

class GraphTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new filter of clsid added under name (null: the graph names it).
    ComRef<IBaseFilter> Add(REFCLSID clsid, const char16_t* name = nullptr);
    // A source loaded from a ".gts" file with that text (not in the graph).
    ComRef<IBaseFilter> LoadedSource(const std::string& text);
    size_t FilterCount() { return FiltersOf(graph_.get()).size(); }
    int CountOf(REFCLSID clsid);
    template <class I> ComRef<I> Graph(REFIID iid) { return Query<I>(graph_.get(), iid); }

    std::unique_ptr<TemporaryHive> hive_;
    std::unique_ptr<TestFilterLibrary> library_;
    ComRef<IGraphBuilder> graph_;

private:
    long taskBlocks_ = 0;
    int files_ = 0;
};

// Pins of a test filter by direction: In(f) and Out(f, 1).
inline ComRef<IPin> In(IBaseFilter* filter, int index = 0)
{
    return PinOf(filter, PINDIR_INPUT, index);
}
inline ComRef<IPin> Out(IBaseFilter* filter, int index = 0)
{
    return PinOf(filter, PINDIR_OUTPUT, index);
}
inline ComRef<IPin> In(const ComRef<IBaseFilter>& f, int index = 0)
{
    return In(f.get(), index);
}
inline ComRef<IPin> Out(const ComRef<IBaseFilter>& f, int index = 0)
{
    return Out(f.get(), index);
}

inline AM_MEDIA_TYPE TestType(REFGUID major, REFGUID sub)
{
    AM_MEDIA_TYPE mt{};
    mt.majortype = major;
    mt.subtype = sub;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = 1;
    mt.formattype = FORMAT_GraphTest;
    return mt;
}

// The (major, sub) a pin is connected with; GUID_NULL pair when it is not.
std::pair<GUID, GUID> ConnectionType(IPin* pin);

} // namespace graphtest
