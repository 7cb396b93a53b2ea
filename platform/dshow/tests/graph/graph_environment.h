// What the graph manager's tests and benchmark stand on: a registry hive of
// their own, the test filter library registered in it, and small helpers over
// filters and pins. Nothing here asserts; failures come back as results.
#pragma once

#include <string>
#include <vector>

#include <framework/com_ref.h>
#include <platform/dshow.h>
#include <platform/modules.h>

#include "graph_test_filters.h"

namespace graphtest {

using framework::ComRef;

// A registry hive in a new temporary folder, made the process's hive
// (CORVANE_REGISTRY) until destruction, which closes it and removes the folder.
class TemporaryHive {
public:
    TemporaryHive();
    ~TemporaryHive();
    TemporaryHive(const TemporaryHive&) = delete;
    TemporaryHive& operator=(const TemporaryHive&) = delete;

    // A file of the folder with that text; its path.
    std::u16string WriteFile(const std::string& name, const std::string& text) const;
    std::u16string PathOf(const std::string& name) const;

private:
    std::string folder_;
};

// graph_testfilters.so, loaded for the life of the object (COM loads it too).
class TestFilterLibrary {
public:
    TestFilterLibrary();
    ~TestFilterLibrary();
    TestFilterLibrary(const TestFilterLibrary&) = delete;
    TestFilterLibrary& operator=(const TestFilterLibrary&) = delete;

    // Registers the classes and maps ".gts" files to the test source, in the
    // current hive.
    HRESULT Register();
    // DllCanUnloadNow: S_OK once no object of the library is alive.
    HRESULT CanUnloadNow() const;

private:
    HMODULE module_ = nullptr;
};

ComRef<IGraphBuilder> CreateGraph();
ComRef<IBaseFilter> CreateFilter(REFCLSID clsid);
// The index-th pin of the direction, or none.
ComRef<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction, int index = 0);
ComRef<IPin> PeerOf(IPin* pin);
// The filter of a pin.
ComRef<IBaseFilter> OwnerOf(IPin* pin);
// The filters of the graph in enumeration order.
std::vector<ComRef<IBaseFilter>> FiltersOf(IFilterGraph* graph);
std::u16string NameOf(IBaseFilter* filter);
CLSID ClassOf(IBaseFilter* filter);
HRESULT Configure(IBaseFilter* filter, const GraphTestBehaviour& behaviour);
template <class I> ComRef<I> Query(IUnknown* object, REFIID iid)
{
    ComRef<I> itf;
    if (object) object->QueryInterface(iid, itf.OutVoid());
    return itf;
}

} // namespace graphtest
