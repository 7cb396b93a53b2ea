// GraphReport: the publisher's copy of a graph, its document and its counters.
#include "dshow/graph_report.h"

#include <platform/com.h>
#include <platform/connection_stats.h>

#include <string>
#include <string_view>

#include "dshow/filter_graph.h"
#include "dshow/graph_pins.h"
#include "dshow/media_type_copy.h"
#include "dshow/registry_key.h"
#include "kernel/text_convert.h"

namespace platform::dshow {
namespace {

using nlohmann::json;

// Builds JSON that describes a filter graph and the traffic on its connections. CopyTopology comes
// first and yields the filters with a number for their topology; ConnectionsOf then walks the
// output pins of that copy and resolves each peer pin to a filter index. GraphDocument and
// ConnectionCounters both take the resulting vector, so passing both the same one keeps their
// entries in step. The helpers ask one filter, pin or media type at a time, and mostly turn a
// failed query into a missing key or an empty string instead of an error.
std::string TakeTaskText(LPWSTR text)
{
    std::string out = ToUtf8(text);
    if (text) CoTaskMemFree(text);
    return out;
}

std::string PinIdOf(IPin* pin)
{
    LPWSTR id = nullptr;
    return SUCCEEDED(pin->QueryId(&id)) ? TakeTaskText(id) : std::string();
}

// GetCurFile of IFileSourceFilter or IFileSinkFilter (the same layout), when
// the filter has the interface and a file.
template <class FileInterface> void AddCurrentFile(IBaseFilter* filter, REFIID iid, const char* key, json& out)
{
    ComRef<FileInterface> file;
    if (FAILED(filter->QueryInterface(iid, file.OutVoid())) || !file) return;
    LPWSTR name = nullptr;
    AM_MEDIA_TYPE mt{};
    const HRESULT hr = file->GetCurFile(&name, &mt);
    // Both results are released before hr is looked at, so no path leaks them. This relies on name
    // and mt starting out empty, for a call that fails without writing them.
    FreeMediaTypeContents(mt);
    std::string text = TakeTaskText(name);
    if (SUCCEEDED(hr) && !text.empty()) out[key] = std::move(text);
}

void AddModule(REFCLSID clsid, json& out)
{
    RegistryKey key;
    std::u16string path;
    // A class without this key, or with an empty value in it, simply gets no "module" entry.
    if (key.Open(HKEY_CLASSES_ROOT, u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32") == ERROR_SUCCESS &&
        key.ReadString(u"", path) == ERROR_SUCCESS && !path.empty())
        out["module"] = ToUtf8(path);
}

// A property bag that keeps only the camera's name from what a capture filter
// saves into it (IPersistPropertyBag::Save writes kVideoCaptureDeviceProperty). Lives on the
// stack of one call; its count is never the one that frees it.
class DeviceNameBag final : public IPropertyBag {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        // Hands out the pointer without an AddRef, which is harmless only because the counts below
        // are constants and the caller's stack frame owns the bag.
        if (!ppv) return E_POINTER;
        *ppv = riid == IID_IUnknown || riid == IID_IPropertyBag ? static_cast<IPropertyBag*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(LPCOLESTR, VARIANT*, IErrorLog*) override { return E_INVALIDARG; }
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override
    {
        if (!name || !value) return E_POINTER;
        // Other properties are accepted and dropped with S_OK, so that a filter saving several
        // does not stop at the first one the bag has no use for. The length comes from the BSTR
        // itself, not from a terminator.
        if (std::u16string_view(name) == kVideoCaptureDeviceProperty && value->vt == VT_BSTR && value->bstrVal)
            device.assign(value->bstrVal, SysStringLen(value->bstrVal));
        return S_OK;
    }

    std::u16string device;
};

// The camera a capture filter is bound to, as graph files name it.
void AddCaptureDevice(IBaseFilter* filter, json& out)
{
    ComRef<IPersistPropertyBag> persist;
    if (FAILED(filter->QueryInterface(IID_IPersistPropertyBag, persist.OutVoid())) || !persist) return;
    DeviceNameBag bag;
    // FALSE leaves the filter's dirty flag alone, since this is only a look; TRUE asks for all
    // properties, including those still at their defaults.
    if (SUCCEEDED(persist->Save(&bag, FALSE, TRUE)) && !bag.device.empty())
        out["capture_device"] = ToUtf8(bag.device);
}

std::string HexOf(const BYTE* bytes, ULONG size)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size_t(size) * 2);
    for (ULONG i = 0; i < size; ++i) {
        // High half first: the byte 0x1f becomes "1f", so the text is exactly twice as long as the
        // data.
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 15]);
    }
    return hex;
}

// Starts with the name from the list and the class ID, then lets each Add helper put in its key if
// the filter has something to tell, and ends with the pins.
json FilterJson(const FilterList::Named& named)
{
    IBaseFilter* filter = named.filter.get();
    json out = json::object();
    out["name"] = ToUtf8(named.name);
    // Zeroed because the result of GetClassID is ignored: the value is used for both "clsid" and
    // the module lookup even after a failure.
    CLSID clsid{};
    (void)filter->GetClassID(&clsid);
    out["clsid"] = ToUtf8(GuidText(clsid));
    AddCurrentFile<IFileSourceFilter>(filter, IID_IFileSourceFilter, "source_file", out);
    AddCurrentFile<IFileSinkFilter>(filter, IID_IFileSinkFilter, "sink_file", out);
    AddCaptureDevice(filter, out);
    AddModule(clsid, out);
    json pins = json::array();
    for (const ComRef<IPin>& pin : PinsOf(filter)) {
        PIN_INFO info{};
        // A pin that cannot describe itself is left out, so a position in this array need not
        // match the filter's own pin order. Connections therefore name pins by id.
        if (FAILED(pin->QueryPinInfo(&info))) continue;
        // QueryPinInfo returns the filter with a reference added; without this Release every
        // document would leak one per pin.
        if (info.pFilter) info.pFilter->Release();
        info.achName[MAX_PIN_NAME - 1] = 0;
        pins.push_back({{"id", PinIdOf(pin.get())},
                        {"name", ToUtf8(info.achName)},
                        {"direction", info.dir == PINDIR_OUTPUT ? "output" : "input"}});
    }
    out["pins"] = std::move(pins);
    return out;
}

// The format block is written as hex, and a null block gives an empty string whatever cbFormat
// says.
json MediaTypeJson(const AM_MEDIA_TYPE& mt)
{
    return {{"majortype", ToUtf8(GuidText(mt.majortype))},
            {"subtype", ToUtf8(GuidText(mt.subtype))},
            {"formattype", ToUtf8(GuidText(mt.formattype))},
            {"fixed_size", mt.bFixedSizeSamples != FALSE},
            {"temporal_compression", mt.bTemporalCompression != FALSE},
            {"sample_size", mt.lSampleSize},
            {"format", mt.pbFormat ? HexOf(mt.pbFormat, mt.cbFormat) : std::string()},
            {"text", ""}};
}

// One end of a connection: the filter's index in the document's "filters" array and the pin's id.
json End(size_t filter, IPin* pin) { return {{"filter", filter}, {"pin", PinIdOf(pin)}}; }

} // namespace

GraphCopy CopyTopology(const FilterGraph& graph)
{
    GraphCopy copy;
    // The edits are counted before the copy: an edit that ends during the
    // copy shows as a new number at the next read.
    const uint64_t edits = graph.ConnectionEdits();
    LONG version = 0;
    copy.filters = graph.Filters().SnapshotNamed(&version);
    // One number covers both kinds of change: list version 7 with 3 connection edits gives 10, and
    // a further connection edit gives 11.
    copy.topology = uint64_t(version) + edits;
    return copy;
}

// Looks at output pins only, so a connection is found from its upstream end and not a second time
// from its input pin.
std::vector<LiveConnection> ConnectionsOf(const GraphCopy& copy)
{
    std::vector<LiveConnection> all;
    for (size_t from = 0; from < copy.filters.size(); ++from) {
        for (const ComRef<IPin>& pin : PinsOf(copy.filters[from].filter.get(), PINDIR_OUTPUT, false)) {
            ComRef<IPin> peer = PeerOf(pin.get());
            if (!peer) continue;
            // The temporary reference to the owner ends with this statement. The pointer is
            // afterwards only compared with the identities in the copy, never called through.
            IUnknown* owner = IdentityOf(OwnerOf(peer.get()).get());
            // A peer whose filter is not in the copy, for instance one added after it was taken,
            // matches nothing and its connection is left out.
            for (size_t to = 0; to < copy.filters.size(); ++to)
                if (owner && copy.filters[to].identity == owner) all.push_back({from, pin, to, peer});
        }
    }
    return all;
}

json GraphDocument(const GraphCopy& copy, const std::vector<LiveConnection>& connections)
{
    json filters = json::array();
    for (const FilterList::Named& named : copy.filters) filters.push_back(FilterJson(named));
    json links = json::array();
    for (const LiveConnection& c : connections) {
        AM_MEDIA_TYPE mt{};
        (void)c.out->ConnectionMediaType(&mt); // a failure leaves it empty: one entry per connection still
        links.push_back({{"from", End(c.from, c.out.get())}, {"to", End(c.to, c.in.get())},
                         {"media_type", MediaTypeJson(mt)}});
        // Freed only after MediaTypeJson has turned the format block into text of its own.
        FreeMediaTypeContents(mt);
    }
    return {{"format", "corvane-graph"}, {"version", 1}, {"filters", std::move(filters)},
            {"connections", std::move(links)}};
}

json ConnectionCounters(const std::vector<LiveConnection>& connections)
{
    json all = json::array();
    for (const LiveConnection& c : connections) {
        ComRef<IMemInputPin> memory;
        ComRef<IMemAllocator> allocator;
        PLATFORM_ALLOCATOR_STATS stats{};
        // The size tells the callee which layout of the structure it may fill, so it is set before
        // the call.
        stats.cbSize = sizeof stats;
        if (FAILED(c.in->QueryInterface(IID_IMemInputPin, memory.OutVoid())) || !memory ||
            FAILED(memory->GetAllocator(allocator.Out())) || !allocator ||
            PlatformGetAllocatorStats(allocator.get(), &stats) != S_OK) {
            // An entry is added even without counters, so that entry i here still belongs to
            // connection i of the document.
            all.push_back({{"counted", false}});
            continue;
        }
        json entry = {{"counted", true},          {"samples", stats.samples},
                      {"bytes", stats.bytes},      {"buffers_in_use", stats.buffersInUse},
                      {"buffers_total", stats.buffersTotal}, {"buffer_waits", stats.bufferWaits}};
        // The key is absent, rather than 0, when no start time is known, since 0 is a valid start.
        if (stats.lastStartValid) entry["last_start"] = stats.lastStart;
        all.push_back(std::move(entry));
    }
    return all;
}

const char* StateName(FILTER_STATE state)
{
    switch (state) {
    case State_Running: return "running";
    case State_Paused: return "paused";
    // Takes State_Stopped and also any value outside the enumeration.
    default: return "stopped";
    }
}

} // namespace platform::dshow
