// `corvane-cli run`: the counters table — per connection the platform
// allocator's counters, the renderers' figures, the graph's statistics.
#include "run_command.h"

#include "connection_table.h"

#include <graphfile/graph_live.h>
#include <graphfile/graph_record.h>
#include <platform/connection_stats.h>
#include <platform/oleauto.h>

#include <chrono>

namespace cli::run {

using corvane::ComPtr;

namespace {

// Gathers the figures of a running graph and prints them as one report on demand. The constructor
// resolves the graph's connections once into input pins, and collects the filters and pins that
// offer quality or dropped-frame interfaces. Each Print then asks those held interfaces for their
// current figures, so a connection made after construction is not listed. Start sets the time base
// for the first rates, and every Print moves it on, so a rate covers the interval since the
// previous report.
int64_t Now()
{
    // The steady clock never steps back when the system time is changed, so the difference of two
    // readings is a usable interval.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The filter at each index of the graph's enumeration.
std::vector<ComPtr<IBaseFilter>> Filters(IGraphBuilder* graph)
{
    std::vector<ComPtr<IBaseFilter>> all;
    ComPtr<IEnumFilters> filters;
    // A failed enumeration gives an empty list, and the constructor then finds no filter for any
    // connection.
    if (FAILED(graph->EnumFilters(filters.Out())) || !filters) return all;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Out(), nullptr) == S_OK) all.push_back(filter);
    return all;
}

// The counters of the allocator input reports; false when it has none or the
// allocator is not counted.
bool Counters(IPin* input, PLATFORM_ALLOCATOR_STATS* stats)
{
    ComPtr<IMemInputPin> memory;
    ComPtr<IMemAllocator> allocator;
    if (FAILED(input->QueryInterface(IID_IMemInputPin, memory.OutVoid())) || !memory ||
        FAILED(memory->GetAllocator(allocator.Out())) || !allocator)
        return false;
    *stats = PLATFORM_ALLOCATOR_STATS{};
    // The struct states its own size before the call. Only an exact S_OK counts as an answer;
    // another success code is treated as no counters.
    stats->cbSize = sizeof *stats;
    return PlatformGetAllocatorStats(allocator.get(), stats) == S_OK;
}

} // namespace

// The graph is held by a reference, but the null renderers are kept as plain pointers, so they
// must stay alive until the last Print.
StatsTable::StatsTable(IGraphBuilder* graph, std::vector<NullRenderer*> nullRenderers)
    : graph_(platform::ComRef<IGraphBuilder>::Retain(graph)), nullRenderers_(std::move(nullRenderers))
{
    graphfile::GraphRecord record;
    // On failure the lists stay empty, yet Print still reports the null renderers and the graph's
    // statistics.
    if (FAILED(graphfile::RecordGraph(graph, &record))) return;
    const std::vector<ComPtr<IBaseFilter>> filters = Filters(graph);
    for (const graphfile::ConnectionRecord& c : record.connections) {
        ComPtr<IPin> input;
        // The record names a filter by its index, so both enumerations must run in the same order.
        // An index out of range or a pin that is not found drops just that connection.
        if (c.to.filter >= filters.size() ||
            FAILED(filters[c.to.filter]->FindPin(graphfile::Utf16(c.to.pin).c_str(), input.Out())) || !input)
            continue;
        connections_.push_back({PinLabel(record, c.from) + " -> " + PinLabel(record, c.to), input});
        ComPtr<IPin> output;
        ComPtr<IAMDroppedFrames> drops;
        // Dropped frames are asked of the output pin at the other end, reached through the
        // connection itself.
        if (SUCCEEDED(input->ConnectedTo(output.Out())) && output &&
            SUCCEEDED(output->QueryInterface(IID_IAMDroppedFrames, drops.OutVoid())) && drops)
            captures_.push_back({PinLabel(record, c.from), drops});
    }
    for (size_t i = 0; i < filters.size() && i < record.filters.size(); ++i) {
        ComPtr<IQualProp> quality;
        if (SUCCEEDED(filters[i]->QueryInterface(IID_IQualProp, quality.OutVoid())) && quality)
            renderers_.push_back({"'" + record.filters[i].name + "'", quality});
    }
}

void StatsTable::Start() { lastPrint_ = Now(); }

void StatsTable::Print(FILE* to)
{
    const int64_t now = Now();
    // Without an earlier time the interval is 0 and no rate is shown. A gap of 2500000000 ns gives
    // 2.5 seconds.
    const double seconds = lastPrint_ && now > lastPrint_ ? double(now - lastPrint_) / 1e9 : 0;
    lastPrint_ = now;

    std::vector<ConnectionRow> rows;
    for (Connection& c : connections_) {
        ConnectionRow& row = rows.emplace_back(ConnectionRow{c.label, std::nullopt, std::nullopt});
        PLATFORM_ALLOCATOR_STATS s;
        // The row keeps its label without figures, and lastSamples stays as it was.
        if (!Counters(c.input.get(), &s)) continue;
        row.stats = s;
        // With 150 samples at the last report, 275 now and 2.5 seconds between, the rate is 50 a
        // second.
        if (seconds > 0) row.rate = double(s.samples - c.lastSamples) / seconds;
        c.lastSamples = s.samples;
    }
    PrintConnectionTable(to, rows);
    for (const auto& [name, quality] : renderers_) {
        // Zeros stand in for any figure whose call fails, since the results are ignored.
        int drawn = 0, dropped = 0, rate = 0, jitter = 0, offset = 0, deviation = 0;
        (void)quality->get_FramesDrawn(&drawn);
        (void)quality->get_FramesDroppedInRenderer(&dropped);
        (void)quality->get_AvgFrameRate(&rate);
        (void)quality->get_Jitter(&jitter);
        (void)quality->get_AvgSyncOffset(&offset);
        (void)quality->get_DevSyncOffset(&deviation);
        // The frame rate comes in hundredths: 2997 prints as 29.97, and 2905 as 29.05 thanks to
        // the two-digit padding.
        std::fprintf(to, "renderer %s: frames drawn %d, dropped %d, frame rate %d.%02d/s, jitter %d ms, sync offset %d ms (deviation %d ms)\n",
                     name.c_str(), drawn, dropped, rate / 100, rate % 100, jitter, offset, deviation);
    }
    for (const auto& [name, drops] : captures_) {
        LONG dropped = 0, delivered = 0;
        (void)drops->GetNumDropped(&dropped);
        (void)drops->GetNumNotDropped(&delivered);
        std::fprintf(to, "capture %s: frames delivered %ld, dropped %ld\n", name.c_str(), long(delivered), long(dropped));
    }
    for (NullRenderer* null : nullRenderers_) {
        FILTER_INFO info{};
        std::string name = "Null Renderer";
        if (SUCCEEDED(null->QueryFilterInfo(&info))) {
            name = graphfile::Utf8(info.achName);
            // QueryFilterInfo hands out a counted reference to the graph, which would leak on
            // every report if it were not released.
            if (info.pGraph) info.pGraph->Release();
        }
        std::fprintf(to, "renderer '%s': samples received %lld, bytes %lld\n", name.c_str(),
                     (long long)null->Samples(), (long long)null->Bytes());
    }
    PrintGraphStatistics(to);
    std::fflush(to);
}

void StatsTable::PrintGraphStatistics(FILE* to)
{
    ComPtr<IAMStats> stats;
    LONG count = 0;
    // A graph without IAMStats just adds no statistic lines.
    if (FAILED(graph_->QueryInterface(IID_IAMStats, stats.OutVoid())) || !stats || FAILED(stats->get_Count(&count)))
        return;
    for (LONG i = 0; i < count; ++i) {
        BSTR name = nullptr;
        LONG n = 0;
        double last = 0, average = 0, deviation = 0, low = 0, high = 0;
        if (FAILED(stats->GetValueByIndex(i, &name, &n, &last, &average, &deviation, &low, &high))) continue;
        // The text is copied before the BSTR is freed; a null name becomes an empty text.
        const std::string text = name ? graphfile::Utf8(name) : std::string();
        SysFreeString(name);
        std::fprintf(to, "statistic '%s': count %ld, last %g, average %g, deviation %g, min %g, max %g\n",
                     text.c_str(), (long)n, last, average, deviation, low, high);
    }
}

} // namespace cli::run
