/*
 * Points the process at a throwaway registry, puts the test filters into it, and wraps the graph,
 * filter and pin calls the tests repeat. The order matters: a TemporaryHive has to be in place
 * before TestFilterLibrary::Register, which writes to whichever hive is current, and CreateGraph
 * and CreateFilter look their classes up through COM, which the caller has already initialised.
 * The pin and filter helpers accept null and give back an empty reference or a fallback value, so
 * calls can be nested without a check at each step.
 */
#include "graph_environment.h"

#include <filesystem>
#include <fstream>
#include <stdlib.h>

#include <platform/registry.h>

namespace graphtest {
namespace {

// Copies each byte into one UTF-16 unit without decoding, so only ASCII text keeps its meaning.
std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

LONG WriteString(HKEY root, const char16_t* path, const char16_t* name, const std::u16string& value)
{
    HKEY key = nullptr;
    LONG e = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (e != ERROR_SUCCESS) return e;
    // The size is in bytes and includes the terminator: a 38-character class id gives (38 + 1) * 2
    // = 78.
    e = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return e;
}

} // namespace

TemporaryHive::TemporaryHive()
{
    // mkdtemp fills in the X's in place, hence a writable array. On failure folder_ stays empty,
    // which the destructor checks before it removes anything.
    char pattern[] = "/tmp/graph-test-XXXXXX";
    if (mkdtemp(pattern)) folder_ = pattern;
    setenv("CORVANE_REGISTRY", (folder_ + "/registry.db").c_str(), 1);
#ifdef GRAPH_TEST_MODULE_DIR
    // The final 0 keeps a value that is already set.
    setenv("CORVANE_LIBRARY_PATH", GRAPH_TEST_MODULE_DIR, 0); // CTest sets it; a plain run may not
#endif
    // Closed after the variable is set, so a registry still open from an earlier hive does not
    // stay in use.
    PlatformRegistryClose();
}

TemporaryHive::~TemporaryHive()
{
    // The database lies in the folder, so it is closed before the folder goes.
    PlatformRegistryClose();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::u16string TemporaryHive::PathOf(const std::string& name) const
{
    return Widen(folder_ + "/" + name);
}

std::u16string TemporaryHive::WriteFile(const std::string& name, const std::string& text) const
{
    // The unnamed stream ends with this statement, so the text is flushed and the file closed
    // before a filter can open it.
    std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
    return PathOf(name);
}

TestFilterLibrary::TestFilterLibrary() : module_(LoadLibraryW(u"graph_testfilters.dll")) {}

TestFilterLibrary::~TestFilterLibrary()
{
    if (module_) FreeLibrary(module_);
}

HRESULT TestFilterLibrary::Register()
{
    if (!module_) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(module_, u"DllRegisterServer"));
    if (!registerServer) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    HRESULT hr = registerServer();
    if (FAILED(hr)) return hr;
    WCHAR clsid[CHARS_IN_GUID];
    StringFromGUID2(CLSID_GraphTestSource, clsid, CHARS_IN_GUID);
    LONG e = WriteString(HKEY_CLASSES_ROOT, u"Media Type\\Extensions\\.gts", u"Source Filter", clsid);
    return e == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(e));
}

HRESULT TestFilterLibrary::CanUnloadNow() const
{
    // A module without this export gives E_UNEXPECTED, so it cannot pass for one with no objects
    // alive.
    auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(module_, u"DllCanUnloadNow"));
    return canUnload ? canUnload() : E_UNEXPECTED;
}

ComRef<IGraphBuilder> CreateGraph()
{
    ComRef<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.OutVoid());
    return graph;
}

ComRef<IBaseFilter> CreateFilter(REFCLSID clsid)
{
    ComRef<IBaseFilter> filter;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.OutVoid());
    return filter;
}

// Only pins of the wanted direction use up the index. With pins in, out, out and index 1, the
// input is skipped, the first output lowers index to 0 and the second is returned.
ComRef<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction, int index)
{
    ComRef<IEnumPins> e;
    if (!filter || FAILED(filter->EnumPins(e.Out()))) return {};
    ComRef<IPin> pin;
    while (e->Next(1, pin.Out(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction && index-- == 0) return pin;
    }
    return {};
}

ComRef<IPin> PeerOf(IPin* pin)
{
    ComRef<IPin> peer;
    if (pin && pin->ConnectedTo(peer.Out()) != S_OK) peer.Reset();
    return peer;
}

ComRef<IBaseFilter> OwnerOf(IPin* pin)
{
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info))) return {};
    // QueryPinInfo returns pFilter with a reference counted for the caller; Attach takes that one
    // over.
    return ComRef<IBaseFilter>::Attach(info.pFilter);
}

std::vector<ComRef<IBaseFilter>> FiltersOf(IFilterGraph* graph)
{
    std::vector<ComRef<IBaseFilter>> all;
    ComRef<IEnumFilters> e;
    if (!graph || FAILED(graph->EnumFilters(e.Out()))) return all;
    ComRef<IBaseFilter> filter;
    while (e->Next(1, filter.Out(), nullptr) == S_OK)
        all.push_back(filter);
    return all;
}

std::u16string NameOf(IBaseFilter* filter)
{
    FILTER_INFO info{};
    if (!filter || FAILED(filter->QueryFilterInfo(&info))) return u"?";
    // QueryFilterInfo adds a reference to the graph; kept, it would hold the graph alive after the
    // test lets go.
    if (info.pGraph) info.pGraph->Release();
    return info.achName;
}

CLSID ClassOf(IBaseFilter* filter)
{
    CLSID clsid = GUID_NULL;
    if (filter) filter->GetClassID(&clsid);
    return clsid;
}

HRESULT Configure(IBaseFilter* filter, const GraphTestBehaviour& behaviour)
{
    // A null filter and one without the control interface both end as E_NOINTERFACE.
    ComRef<IGraphTestFilter> control = Query<IGraphTestFilter>(filter, IID_IGraphTestFilter);
    return control ? control->Configure(&behaviour) : E_NOINTERFACE;
}

} // namespace graphtest
