// RecordGraph: a live graph read into a graph record; the live names it reads with.
#include <graphfile/graph_live.h>

#include "com_ptr.h"
#include "live_names.h"

#include <editing/capture_source.h>
#include <platform/com.h>
#include <platform/registry.h>

namespace graphfile {

using corvane::ComPtr;

namespace {

// Takes over a string the callee allocated with CoTaskMemAlloc: it is copied as UTF-8 and freed
// here, so the caller must not use it again.
std::string TakeTaskString(LPWSTR text)
{
    if (!text) return {};
    std::string out = Utf8(text);
    CoTaskMemFree(text);
    return out;
}

// The file a source or sink interface reports, if it has one.
template <class FileInterface> std::optional<std::string> CurrentFile(IBaseFilter* filter, REFIID iid)
{
    ComPtr<FileInterface> file;
    if (FAILED(filter->QueryInterface(iid, file.OutVoid())) || !file) return std::nullopt;
    LPWSTR name = nullptr;
    AM_MEDIA_TYPE mt{};
    HRESULT hr = file->GetCurFile(&name, &mt);
    // Only the name is wanted, so the type is freed before the result is checked and no return
    // path can leak it. It started zeroed, so a call that filled nothing leaves nothing to free.
    FreeMediaType(mt);
    // Success with a null name also counts as having no file.
    if (FAILED(hr) || !name) {
        if (name) CoTaskMemFree(name);
        return std::nullopt;
    }
    return TakeTaskString(name);
}

std::string RegistryString(const std::u16string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, 0, &handle) != ERROR_SUCCESS) return {};
    WCHAR value[MAX_PATH] = {};
    HRESULT hr = RegistryGetString(handle, u"", u"", value, MAX_PATH);
    RegCloseKey(handle);
    return hr == S_OK ? Utf8(value) : std::string();
}

std::u16string ClassKey(REFCLSID clsid) { return u"CLSID\\" + Utf16(GuidText(clsid)); }

// Pairs a filter's record with its pointer, which ReadConnections needs to list the pins and
// IndexOf to recognise a peer.
struct LiveFilter {
    ComPtr<IBaseFilter> filter;
    FilterRecord record;
};

LiveFilter ReadFilter(IBaseFilter* filter)
{
    LiveFilter live{ComPtr<IBaseFilter>(filter), {}};
    FilterRecord& r = live.record;
    r.name = FilterName(filter);
    filter->GetClassID(&r.clsid);
    r.sourceFile = CurrentFile<IFileSourceFilter>(filter, IID_IFileSourceFilter);
    r.sinkFile = CurrentFile<IFileSinkFilter>(filter, IID_IFileSinkFilter);
    std::u16string camera;
    if (corvane::ReadCaptureDevice(filter, &camera) == S_OK) r.captureDevice = Utf8(camera);
    r.module = RegisteredModule(r.clsid);

    ComPtr<IEnumPins> pins;
    // A filter whose pins cannot be listed is still returned, without pins.
    if (FAILED(filter->EnumPins(pins.Out())) || !pins) return live;
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Out(), nullptr) != S_OK || !pin) break;
        // Stays in force when PinName fails, so such a pin is recorded as an input with an empty
        // name.
        PIN_DIRECTION direction = PINDIR_INPUT;
        std::string name = PinName(pin.get(), &direction);
        r.pins.push_back({PinId(pin.get()), std::move(name), direction == PINDIR_OUTPUT});
    }
    return live;
}

// Matches by interface address. The result doubles as the index in the finished record, because
// RecordGraph moves the records over in this same order.
std::optional<size_t> IndexOf(const std::vector<LiveFilter>& filters, IBaseFilter* filter)
{
    for (size_t i = 0; i < filters.size(); ++i)
        if (filters[i].filter.get() == filter) return i;
    return std::nullopt;
}

// The connections of filters[index]'s output pins.
void ReadConnections(const std::vector<LiveFilter>& filters, size_t index, GraphRecord* record)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filters[index].filter->EnumPins(pins.Out())) || !pins) return;
    for (;;) {
        ComPtr<IPin> pin, peer;
        if (pins->Next(1, pin.Out(), nullptr) != S_OK || !pin) break;
        PIN_DIRECTION direction;
        // Looking from the output side only records each connection once, though both of its pins
        // know about it.
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) continue;
        if (pin->ConnectedTo(peer.Out()) != S_OK || !peer) continue;
        PIN_INFO peerInfo{};
        if (FAILED(peer->QueryPinInfo(&peerInfo))) continue;
        // QueryPinInfo hands out a counted reference to the filter. Attach takes it over, so it is
        // released on every path below.
        auto peerFilter = ComPtr<IBaseFilter>::Attach(peerInfo.pFilter);
        std::optional<size_t> to = IndexOf(filters, peerFilter.get());
        if (!to) continue;  // a peer outside the graph is no connection of it
        AM_MEDIA_TYPE mt{};
        if (FAILED(pin->ConnectionMediaType(&mt))) continue;
        // RecordMediaType copies the format block, so mt can be freed straight afterwards.
        record->connections.push_back({{index, PinId(pin.get())}, {*to, PinId(peer.get())}, RecordMediaType(mt)});
        FreeMediaType(mt);
    }
}

} // namespace

std::string PinId(IPin* pin)
{
    LPWSTR id = nullptr;
    if (FAILED(pin->QueryId(&id))) return {};
    return TakeTaskString(id);
}

std::string PinName(IPin* pin, PIN_DIRECTION* direction)
{
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) return {};
    // The filter reference that came with the info is not needed here, but it must be given back
    // or the filter would never be destroyed.
    if (info.pFilter) info.pFilter->Release();
    // Guarantees a terminator, since Utf8 reads up to the first zero, even when a pin fills the
    // whole array.
    info.achName[MAX_PIN_NAME - 1] = 0;
    if (direction) *direction = info.dir;
    return Utf8(info.achName);
}

std::string FilterName(IBaseFilter* filter)
{
    FILTER_INFO info{};
    if (FAILED(filter->QueryFilterInfo(&info))) return {};
    // As with the pin's filter in PinName, the graph comes with a reference that has to be
    // released.
    if (info.pGraph) info.pGraph->Release();
    info.achName[MAX_FILTER_NAME - 1] = 0;
    return Utf8(info.achName);
}

void FreeMediaType(AM_MEDIA_TYPE& mt)
{
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
    // Clearing the struct makes a second call on it harmless.
    mt = AM_MEDIA_TYPE{};
}

std::string RegisteredClassName(REFCLSID clsid) { return RegistryString(ClassKey(clsid)); }

std::optional<std::string> RegisteredModule(REFCLSID clsid)
{
    std::string path = RegistryString(ClassKey(clsid) + u"\\InprocServer32");
    // An absent key, a failed read and an empty value all end up here as no module.
    if (path.empty()) return std::nullopt;
    return path;
}

HRESULT RecordGraph(IFilterGraph* graph, GraphRecord* record)
{
    *record = GraphRecord{};
    if (!graph) return E_POINTER;
    ComPtr<IEnumFilters> enumerator;
    HRESULT hr = graph->EnumFilters(enumerator.Out());
    // A success code without an enumerator still has to be reported as a failure.
    if (FAILED(hr) || !enumerator) return FAILED(hr) ? hr : E_UNEXPECTED;
    std::vector<LiveFilter> filters;
    for (;;) {
        ComPtr<IBaseFilter> filter;
        if (enumerator->Next(1, filter.Out(), nullptr) != S_OK || !filter) break;
        filters.push_back(ReadFilter(filter.get()));
    }
    // Runs only after every filter has been read, because a connection may lead to a later one:
    // from filter 0 to filter 3, say, IndexOf must already find 3.
    for (size_t i = 0; i < filters.size(); ++i) ReadConnections(filters, i, record);
    // The records are moved out last and in order, so the indices stored in the connections match
    // record->filters.
    for (LiveFilter& live : filters) record->filters.push_back(std::move(live.record));
    return S_OK;
}

} // namespace graphfile
