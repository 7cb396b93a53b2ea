// `corvane-cli run`: the graph edits its arguments ask for — a pin found by
// the names `graph show` prints, filters inserted as the viewer inserts them,
// video renderers replaced by null renderers.
#include "run_command.h"

#include <editing/com_helpers.h>
#include <editing/insert_filter.h>
#include <graphfile/graph_live.h>
#include <graphfile/graph_record.h>
#include <mediatype/hresult_text.h>

#include <charconv>
#include <filesystem>

namespace cli::run {

using corvane::ComPtr;
using graphfile::Utf16;
using mediatype::HResultText;

bool SplitPinAndFile(const std::string& text, PinAndFile* out)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) return false;
    *out = {text.substr(0, equals), text.substr(equals + 1)};
    return true;
}

namespace {

// The index text names, when it is all digits and below count.
bool IndexOf(const std::string& text, size_t count, size_t* index)
{
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, *index);
    return ec == std::errc() && stop == end && *index < count;
}

// The filter at index in the graph's enumeration order (the record's order).
HRESULT FilterAt(IGraphBuilder* graph, size_t index, IBaseFilter** filter)
{
    ComPtr<IEnumFilters> filters;
    HRESULT hr = graph->EnumFilters(filters.Out());
    if (FAILED(hr) || !filters) return FAILED(hr) ? hr : E_FAIL;
    if (index > 0 && filters->Skip(ULONG(index)) != S_OK) return VFW_E_NOT_FOUND;
    return filters->Next(1, filter, nullptr) == S_OK ? S_OK : VFW_E_NOT_FOUND;
}

} // namespace

HRESULT FindOutputPin(IGraphBuilder* graph, const std::string& where, IPin** pin, std::string* why)
{
    *pin = nullptr;
    const size_t colon = where.rfind(':');
    if (colon == std::string::npos) {
        *why = "'" + where + "': expected FILTER:PIN";
        return VFW_E_NOT_FOUND;
    }
    const std::string filterName = where.substr(0, colon), pinName = where.substr(colon + 1);
    graphfile::GraphRecord record;
    if (HRESULT hr = graphfile::RecordGraph(graph, &record); FAILED(hr)) {
        *why = "the graph cannot be read: " + HResultText(hr);
        return hr;
    }
    size_t f = 0;
    while (f < record.filters.size() && record.filters[f].name != filterName) ++f;
    if (f == record.filters.size() && !IndexOf(filterName, record.filters.size(), &f)) {
        *why = "no filter '" + filterName + "' (corvane-cli graph show lists them)";
        return VFW_E_NOT_FOUND;
    }
    const std::vector<graphfile::PinRecord>& pins = record.filters[f].pins;
    size_t p = 0;
    while (p < pins.size() && pins[p].name != pinName && pins[p].id != pinName) ++p;
    if (p == pins.size() && !IndexOf(pinName, pins.size(), &p)) {
        *why = "no pin '" + pinName + "' on '" + record.filters[f].name + "'";
        return VFW_E_NOT_FOUND;
    }
    if (!pins[p].output) {
        *why = "'" + record.filters[f].name + "':'" + pins[p].name + "' is an input; an output pin is needed";
        return VFW_E_NOT_FOUND;
    }
    ComPtr<IBaseFilter> filter;
    HRESULT hr = FilterAt(graph, f, filter.Out());
    if (SUCCEEDED(hr)) hr = filter->FindPin(Utf16(pins[p].id).c_str(), pin);
    if (FAILED(hr)) *why = "'" + where + "' cannot be reached: " + HResultText(hr);
    return hr;
}

bool InsertNamedFilter(IGraphBuilder* graph, const std::u16string& name, const std::string& where,
                       const std::string& file, bool sink)
{
    ComPtr<IPin> pin;
    std::string why;
    if (FAILED(FindOutputPin(graph, where, pin.Out(), &why))) {
        Error(why);
        return false;
    }
    ComPtr<corvane::INamedItem> entry;
    ComPtr<IBaseFilter> filter;
    const std::string label = graphfile::Utf8(name);
    HRESULT hr = corvane::FindCatalogueEntry(graph, name, entry.Out());
    if (SUCCEEDED(hr)) {
        const std::u16string path = Utf16(file);
        hr = corvane::AddCatalogueFilter(graph, entry.get(), [&](bool) { return path; }, filter.Out());
    }
    if (FAILED(hr)) {
        // A file that cannot be written would leave a run that records nothing.
        Error("'" + label + "' " + (filter ? "cannot use " + file : std::string("cannot be made")) + ": " +
              HResultText(hr));
        return false;
    }
    // The monitor takes a log it cannot open without a word and then logs
    // nothing; both filters open their files at once, so one that is not
    // there now never will be.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        Error("'" + label + "' cannot write " + file);
        return false;
    }
    ComPtr<IPin> peer;
    if (pin->ConnectedTo(peer.Out()) != S_OK) peer.Reset();
    hr = corvane::InsertIntoConnection(graph, pin.get(), filter.get(), corvane::FirstFreePin);
    // A sink has no output to reconnect the former peer to; the viewer says
    // so in a message box, the command line on standard error.
    ComPtr<IPin> input;
    const bool inserted = pin->ConnectedTo(input.Out()) == S_OK;
    if (FAILED(hr) && sink && inserted && peer) {
        std::fprintf(stderr, "corvane-cli: '%s' has no output: what followed %s is left unconnected\n",
                     label.c_str(), where.c_str());
        return true;
    }
    if (FAILED(hr)) Error("'" + label + "' cannot be inserted at " + where + ": " + HResultText(hr));
    return SUCCEEDED(hr);
}

namespace {

// The connected input pin of filter and the output feeding it, with the
// connection's media type in *mt (to be freed with FreeType).
HRESULT Feeding(IBaseFilter* filter, IPin** input, IPin** upstream, AM_MEDIA_TYPE* mt)
{
    HRESULT hr = corvane::FindConnectedPin(filter, PINDIR_INPUT, input);
    if (SUCCEEDED(hr)) hr = (*input)->ConnectedTo(upstream);
    if (SUCCEEDED(hr)) hr = (*input)->ConnectionMediaType(mt);
    return hr;
}

void FreeType(AM_MEDIA_TYPE& mt)
{
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
    mt = AM_MEDIA_TYPE{};
}

// Whether samples can reach filter: it has no input pin (a source), or one of
// its connected inputs comes from a filter that samples can reach. A branch
// that --record cut off (what followed its pin left unconnected) cannot be
// reached; its filters would refuse a new connection for want of an input.
bool Reachable(IBaseFilter* filter, int depth = 0)
{
    constexpr int kDeepest = 64;   // far beyond any graph; a cycle is not a graph
    ComPtr<IEnumPins> pins;
    if (depth > kDeepest || FAILED(filter->EnumPins(pins.Out())) || !pins) return false;
    bool hasInput = false;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Out(), nullptr) == S_OK) {
        PIN_DIRECTION direction = PINDIR_OUTPUT;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_INPUT) continue;
        hasInput = true;
        ComPtr<IPin> upstream;
        ComPtr<IBaseFilter> owner;
        if (pin->ConnectedTo(upstream.Out()) != S_OK) continue;
        corvane::PinName(upstream.get(), owner.Out());
        if (owner && Reachable(owner.get(), depth + 1)) return true;
    }
    return !hasInput;
}

} // namespace

HRESULT ReplaceVideoRenderers(IGraphBuilder* graph, bool paced, std::vector<framework::ComRef<IBaseFilter>>* made)
{
    std::vector<ComPtr<IBaseFilter>> renderers;
    ComPtr<IEnumFilters> filters;
    HRESULT hr = graph->EnumFilters(filters.Out());
    if (FAILED(hr) || !filters) return FAILED(hr) ? hr : E_FAIL;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Out(), nullptr) == S_OK) {
        ComPtr<IVideoWindow> window;
        if (SUCCEEDED(filter->QueryInterface(IID_IVideoWindow, window.OutVoid())) && window) renderers.push_back(filter);
    }
    for (const ComPtr<IBaseFilter>& renderer : renderers) {
        // A renderer that no sample can reach (left without input by --record,
        // or behind a filter left so) is removed and not replaced.
        ComPtr<IPin> input, upstream;
        AM_MEDIA_TYPE mt{};
        const bool connected = SUCCEEDED(Feeding(renderer.get(), input.Out(), upstream.Out(), &mt));
        const bool reachable = connected && Reachable(renderer.get());
        if (connected) {
            (void)graph->Disconnect(upstream.get());
            (void)graph->Disconnect(input.get());
        }
        hr = graph->RemoveFilter(renderer.get());
        if (FAILED(hr) || !reachable) {
            FreeType(mt);
            if (FAILED(hr)) return hr;
            continue;
        }
        framework::ComRef<IBaseFilter> null = NullRenderer::Make(nullptr, paced);
        hr = graph->AddFilter(null.get(), u"Null Renderer");
        if (SUCCEEDED(hr)) {
            ComPtr<IPin> nullInput;
            hr = corvane::FindUnconnectedPin(null.get(), PINDIR_INPUT, nullInput.Out());
            if (SUCCEEDED(hr)) hr = graph->ConnectDirect(upstream.get(), nullInput.get(), &mt);
        }
        FreeType(mt);
        if (FAILED(hr)) return hr;
        made->push_back(std::move(null));
    }
    return S_OK;
}

} // namespace cli::run
