// OpenGraph: a graph record built into an empty graph, with a line for every
// difference between the file and what the graph now holds.
#include <graphfile/graph_live.h>

#include "com_ptr.h"
#include "live_names.h"

#include <editing/capture_source.h>
#include <editing/com_helpers.h>
#include <mediatype/hresult_text.h>
#include <platform/com.h>

#include <filesystem>
#include <set>
#include <utility>

namespace graphfile {

using corvane::ComPtr;
using mediatype::HResultText;

namespace {

constexpr size_t kNoLine = SIZE_MAX;

struct OpenedFilter {
    ComPtr<IBaseFilter> filter;
    // The line that explains why this filter cannot be connected: its own
    // (not made, not set up) or an upstream one (a connection feeding it was
    // refused or left out), so that what follows from one problem is counted
    // in that problem's line.
    size_t cause = kNoLine;
    bool setUpFailed = false;  // its pins are not what the file lists: not checked
};

class GraphOpener {
public:
    GraphOpener(IGraphBuilder* graph, const GraphRecord& record) : graph_(graph), record_(record) {}

    std::vector<std::string> Run()
    {
        for (size_t i = 0; i < record_.filters.size(); ++i) filters_.push_back(MakeFilter(i));
        for (size_t c : UpstreamFirst()) Connect(record_.connections[c]);
        for (size_t i = 0; i < filters_.size(); ++i) CheckPins(i);
        for (size_t line = 0; line < leftOut_.size(); ++line)
            if (leftOut_[line])
                lines_[line] += " (" + std::to_string(leftOut_[line]) +
                                (leftOut_[line] == 1 ? " connection" : " connections") + " left out)";
        return std::move(lines_);
    }

private:
    size_t Say(std::string line)
    {
        lines_.push_back(std::move(line));
        leftOut_.push_back(0);
        return lines_.size() - 1;
    }

    // The connections in an order where each filter's inputs are connected
    // before its outputs (decoders offer output types only once fed); stored
    // order among equals, and stored order for what a cycle leaves.
    std::vector<size_t> UpstreamFirst() const
    {
        const auto& all = record_.connections;
        std::vector<size_t> order;
        std::vector<bool> done(all.size(), false);
        auto ready = [&](size_t c) {
            for (size_t other = 0; other < all.size(); ++other)
                if (!done[other] && other != c && all[other].to.filter == all[c].from.filter) return false;
            return true;
        };
        while (order.size() < all.size()) {
            size_t before = order.size();
            for (size_t c = 0; c < all.size(); ++c)
                if (!done[c] && ready(c)) done[c] = true, order.push_back(c);
            if (order.size() == before)
                for (size_t c = 0; c < all.size(); ++c)
                    if (!done[c]) {
                        done[c] = true, order.push_back(c);
                        break;
                    }
        }
        return order;
    }

    OpenedFilter MakeFilter(size_t index)
    {
        const FilterRecord& r = record_.filters[index];
        const std::string label = FilterLabel(record_, index);
        OpenedFilter opened;
        ComPtr<IBaseFilter> filter;
        HRESULT hr = corvane::CreateRunningObject(r.clsid, nullptr, corvane::kAllContexts, IID_IBaseFilter,
                                                  filter.OutVoid());
        if (FAILED(hr) || !filter) {
            opened.cause = Say(label + ": class " + GuidText(r.clsid) +
                              (hr == REGDB_E_CLASSNOTREG ? " is not registered: " : " cannot be created: ") +
                              HResultText(FAILED(hr) ? hr : E_NOINTERFACE));
            return opened;
        }
        if (r.captureDevice) {
            hr = corvane::BindCaptureDevice(filter.get(), Utf16(*r.captureDevice).c_str());
            if (FAILED(hr)) {
                opened.cause = Say(label + ": camera '" + *r.captureDevice + "' cannot be used: " + HResultText(hr));
                return opened;
            }
        }
        // Files are set before the filter joins the graph, as the viewer's
        // Insert Filter does.
        if (r.sourceFile) SetSourceFile(filter.get(), label, *r.sourceFile, &opened.cause);
        if (r.sinkFile) SetSinkFile(filter.get(), label, *r.sinkFile);
        opened.setUpFailed = opened.cause != kNoLine;
        const std::u16string name = Utf16(r.name);
        hr = graph_->AddFilter(filter.get(), name.c_str());
        if (FAILED(hr)) {
            if (opened.cause == kNoLine) opened.cause = Say(label + ": cannot be added to the graph: " + HResultText(hr));
            return opened;
        }
        if (hr == VFW_S_DUPLICATE_NAME) Say(label + ": added under another name: " + HResultText(hr));
        opened.filter = filter;
        return opened;
    }

    static std::string FileProblem(const std::string& path)
    {
        std::error_code ec;
        return std::filesystem::exists(path, ec) ? " cannot be opened: " : " is missing: ";
    }

    // A source that could not load its file has no pins to connect: its line
    // becomes the cause of its connections' absence.
    void SetSourceFile(IBaseFilter* filter, const std::string& label, const std::string& path, size_t* cause)
    {
        ComPtr<IFileSourceFilter> source;
        HRESULT hr = filter->QueryInterface(IID_IFileSourceFilter, source.OutVoid());
        if (SUCCEEDED(hr) && source) hr = source->Load(Utf16(path).c_str(), nullptr);
        if (FAILED(hr)) *cause = Say(label + ": source file '" + path + "'" + FileProblem(path) + HResultText(hr));
    }

    void SetSinkFile(IBaseFilter* filter, const std::string& label, const std::string& path)
    {
        ComPtr<IFileSinkFilter> sink;
        HRESULT hr = filter->QueryInterface(IID_IFileSinkFilter, sink.OutVoid());
        if (SUCCEEDED(hr) && sink) hr = sink->SetFileName(Utf16(path).c_str(), nullptr);
        if (FAILED(hr)) Say(label + ": sink file '" + path + "' cannot be set: " + HResultText(hr));
    }

    // The stored pin by its id, or else by its stored name and direction (one
    // line says so); null with a line when neither is there. Each pin is
    // reported once however many connections name it.
    ComPtr<IPin> FindPin(const PinRef& ref)
    {
        IBaseFilter* filter = filters_[ref.filter].filter.get();
        ComPtr<IPin> pin;
        if (SUCCEEDED(filter->FindPin(Utf16(ref.pin).c_str(), pin.Out())) && pin) return pin;
        if (filters_[ref.filter].setUpFailed) return {};  // its own line says why
        const PinRecord* stored = record_.filters[ref.filter].FindPin(ref.pin);
        const bool first = reported_.insert({ref.filter, ref.pin}).second;
        if (stored && (pin = PinByName(filter, *stored))) {
            if (first)
                Say("pin " + PinLabel(record_, ref) + ": not there; its name '" + stored->name +
                    "' is now pin '" + PinId(pin.get()) + "', used instead");
            return pin;
        }
        if (first) Say("pin " + PinLabel(record_, ref) + ": not there");
        return {};
    }

    static ComPtr<IPin> PinByName(IBaseFilter* filter, const PinRecord& stored)
    {
        ComPtr<IEnumPins> pins;
        if (FAILED(filter->EnumPins(pins.Out())) || !pins) return {};
        for (;;) {
            ComPtr<IPin> pin;
            if (pins->Next(1, pin.Out(), nullptr) != S_OK || !pin) return {};
            PIN_DIRECTION direction = PINDIR_INPUT;
            if (PinName(pin.get(), &direction) == stored.name && (direction == PINDIR_OUTPUT) == stored.output)
                return pin;
        }
    }

    // The filters between output and the filter it was meant to feed, as
    // intelligent connect put them (downstream from output, first outputs).
    static std::vector<std::string> InsertedBetween(IPin* output, IBaseFilter* target)
    {
        std::vector<std::string> names;
        ComPtr<IPin> pin(output);
        for (int step = 0; step < 16; ++step) {
            ComPtr<IPin> peer;
            if (pin->ConnectedTo(peer.Out()) != S_OK || !peer) break;
            PIN_INFO info{};
            if (FAILED(peer->QueryPinInfo(&info))) break;
            auto filter = ComPtr<IBaseFilter>::Attach(info.pFilter);
            if (!filter || filter.get() == target) break;
            names.push_back("'" + FilterName(filter.get()) + "'");
            if (corvane::FindConnectedPin(filter.get(), PINDIR_OUTPUT, pin.Out()) != S_OK) break;
        }
        return names;
    }

    static std::string Join(const std::vector<std::string>& parts)
    {
        std::string out;
        for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
        return out;
    }

    // Leaves the connection out, counted in the line of the cause, which
    // also becomes the cause of whatever the downstream filter feeds.
    void LeaveOut(const ConnectionRecord& c, size_t cause)
    {
        ++leftOut_[cause];
        if (filters_[c.to.filter].cause == kNoLine) filters_[c.to.filter].cause = cause;
    }

    void Connect(const ConnectionRecord& c)
    {
        const OpenedFilter& from = filters_[c.from.filter];
        const OpenedFilter& to = filters_[c.to.filter];
        if (!from.filter || !to.filter) return LeaveOut(c, from.filter ? to.cause : from.cause);
        const std::string label = "connection " + PinLabel(record_, c.from) + " -> " + PinLabel(record_, c.to);
        ComPtr<IPin> output = FindPin(c.from), input = FindPin(c.to);
        if (!output || !input) {
            if (from.cause != kNoLine && !output) return LeaveOut(c, from.cause);
            filters_[c.to.filter].cause = Say(label + ": left out, a pin is not there");
            return;
        }
        const AM_MEDIA_TYPE stored = MediaTypeView(c.mediaType);
        const HRESULT direct = graph_->ConnectDirect(output.get(), input.get(), &stored);
        if (SUCCEEDED(direct)) return;
        const HRESULT intelligent = graph_->Connect(output.get(), input.get());
        if (FAILED(intelligent)) {
            if (from.cause != kNoLine) return LeaveOut(c, from.cause);
            filters_[c.to.filter].cause = Say(label + ": refused: " + HResultText(direct) +
                                              "; through intelligent connect " + HResultText(intelligent));
            return;
        }
        std::vector<std::string> inserted = InsertedBetween(output.get(), filters_[c.to.filter].filter.get());
        if (!inserted.empty()) {
            Say(label + ": made through inserted filters " + Join(inserted) + " (the stored type was refused: " +
                HResultText(direct) + ")");
            return;
        }
        AM_MEDIA_TYPE agreed{};
        if (SUCCEEDED(output->ConnectionMediaType(&agreed))) {
            MediaTypeRecord now = RecordMediaType(agreed);
            FreeMediaType(agreed);
            if (!SameMediaType(now, c.mediaType)) {
                Say(label + ": made with another media type: " + RecordMediaType(stored).text + " -> " + now.text);
                return;
            }
        }
        Say(label + ": made through intelligent connect (the stored type was refused: " + HResultText(direct) + ")");
    }

    // Every stored pin is there, under its stored name.
    void CheckPins(size_t index)
    {
        IBaseFilter* filter = filters_[index].filter.get();
        if (!filter || filters_[index].setUpFailed) return;
        for (const PinRecord& stored : record_.filters[index].pins) {
            if (reported_.count({index, stored.id})) continue;
            ComPtr<IPin> pin;
            if (FAILED(filter->FindPin(Utf16(stored.id).c_str(), pin.Out())) || !pin) {
                FindPin({index, stored.id});  // reports it, by name if it can be found so
                continue;
            }
            PIN_DIRECTION direction = PINDIR_INPUT;
            const std::string name = PinName(pin.get(), &direction);
            const PinRef ref{index, stored.id};
            if (name != stored.name)
                Say("pin " + PinLabel(record_, ref) + ": renamed: '" + stored.name + "' -> '" + name + "'");
            else if ((direction == PINDIR_OUTPUT) != stored.output)
                Say("pin " + PinLabel(record_, ref) + ": is now an " + (stored.output ? "input" : "output"));
        }
    }

    IGraphBuilder* graph_;
    const GraphRecord& record_;
    std::vector<OpenedFilter> filters_;
    std::vector<std::string> lines_;
    std::vector<size_t> leftOut_;  // per line: connections left out because of it
    std::set<std::pair<size_t, std::string>> reported_;  // pins already named in a line
};

} // namespace

std::vector<std::string> OpenGraph(IGraphBuilder* graph, const GraphRecord& record)
{
    if (!graph) return {"no graph to open into: " + HResultText(E_POINTER)};
    return GraphOpener(graph, record).Run();
}

} // namespace graphfile
