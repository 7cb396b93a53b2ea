// The Statistics dialog: the graph's counters as text lines in a scrolling list, read once a second.
#include "statistics_dialog.h"

#include "graph_report_dialog.h"
#include "resources.h"

#include <editing/com_helpers.h>
#include <editing/dialog_base.h>

#include <platform/oleauto.h>
#include <platform/sync.h>

#include <cstdio>

namespace corvane {

namespace {

// Output beyond 159 characters is cut off. Each byte becomes one UTF-16 unit, which is right only
// for ASCII, so filter and pin names are joined on as UTF-16 strings instead of passing through
// here.
std::u16string Text(const char* format, auto... values)
{
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Collects the filters first, each held by a reference, so callers can query them after the
// enumerator is gone. A null graph gives an empty list, and an enumerator that fails midway gives
// the filters read so far.
std::vector<ComPtr<IBaseFilter>> Filters(IFilterGraph* graph)
{
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<IEnumFilters> all;
    if (!graph || FAILED(graph->EnumFilters(all.Out())) || !all) return filters;
    for (ComPtr<IBaseFilter> filter; all->Next(1, filter.Out(), nullptr) == S_OK && filter;)
        filters.push_back(filter);
    return filters;
}

std::u16string PinLabel(IPin* pin)
{
    ComPtr<IBaseFilter> owner;
    // PinName also fills owner, so it needs a statement of its own: within one + expression
    // FilterName might be evaluated first and see an empty owner.
    const std::u16string pinName = PinName(pin, owner.Out());
    return FilterName(owner.get()) + u":" + pinName;
}

void AddConnectionLines(const ConnectionNode& line, const ConnectionRates& rates, std::vector<std::u16string>& lines)
{
    lines.push_back(PinLabel(line.outputPin.get()) + u" -> " + PinLabel(line.inputPin.get()));
    // Rates are looked up by the downstream pin. A missing entry and an uncounted one both read
    // "not counted", so zeros are not mistaken for measurements.
    const ConnectionRate* rate = rates.Find(line.inputPin.get());
    if (!rate || !rate->counted) {
        lines.push_back(u"  not counted");
        return;
    }
    const PLATFORM_ALLOCATOR_STATS& s = rate->stats;
    // The casts make each argument match its %lld or %ld, which a variadic call does not convert.
    // With 125 samples the line begins "  125 samples, " and ends in RateText's part, such as
    // "25/s".
    lines.push_back(Text("  %lld samples, %lld bytes, ", (long long)s.samples, (long long)s.bytes) + RateText(*rate));
    lines.push_back(Text("  buffers %ld of %ld in use, %lld waits", (long)s.buffersInUse, (long)s.buffersTotal,
                         (long long)s.bufferWaits));
}

void AddRendererLines(IFilterGraph* graph, std::vector<std::u16string>& lines)
{
    for (const ComPtr<IBaseFilter>& filter : Filters(graph)) {
        ComPtr<IQualProp> quality;
        // Supporting IQualProp is what makes a filter a renderer here; the others are passed over.
        if (FAILED(filter->QueryInterface(IID_IQualProp, quality.OutVoid())) || !quality) continue;
        // The getters' results are ignored, so a counter that cannot be read shows as 0.
        int drawn = 0, dropped = 0;
        (void)quality->get_FramesDrawn(&drawn);
        (void)quality->get_FramesDroppedInRenderer(&dropped);
        lines.push_back(FilterName(filter.get()) + Text(": %d drawn, %d dropped", drawn, dropped));
    }
}

void AddGraphStatistics(IFilterGraph* graph, std::vector<std::u16string>& lines)
{
    ComPtr<IAMStats> stats;
    if (!graph || FAILED(graph->QueryInterface(IID_IAMStats, stats.OutVoid())) || !stats) return;
    LONG count = 0;
    if (FAILED(stats->get_Count(&count))) return;
    for (LONG i = 0; i < count; ++i) {
        BSTR name = nullptr;
        LONG values = 0;
        double last = 0, average = 0, deviation = 0, minimum = 0, maximum = 0;
        // A statistic that cannot be read is skipped and the rest are still listed.
        if (FAILED(stats->GetValueByIndex(i, &name, &values, &last, &average, &deviation, &minimum, &maximum)))
            continue;
        const std::u16string label = name ? std::u16string(name) : u"?";
        // The caller owns the returned BSTR, so it is freed once label holds a copy; SysFreeString
        // accepts null.
        SysFreeString(name);
        lines.push_back(label);
        lines.push_back(Text("  %ld values, last %g, average %g", (long)values, last, average));
        lines.push_back(Text("  min %g, max %g, deviation %g", minimum, maximum, deviation));
    }
}

// Holds a reference to the graph while open and starts with empty rates_, so the first fill has no
// earlier read to work a rate from.
class StatisticsDialog : public DialogBase {
public:
    StatisticsDialog(HINSTANCE instance, HWND owner, IFilterGraph* graph, ConnectionCounters counters)
        : DialogBase(instance, owner), graph_(graph), rates_(std::move(counters))
    {
    }

protected:
    INT_PTR OnInitDialog() override
    {
        DialogBase::OnInitDialog();
        // Fills the list at once; the first timer tick comes only a second later.
        Refresh();
        SetTimer(Dialog(), kStatisticsTimer, kStatisticsRefreshMs, nullptr);
        return 1;
    }
    INT_PTR OnDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Takes only its own timer; other messages, including other timers, go to DialogBase.
        if (message == WM_TIMER && wParam == kStatisticsTimer) {
            Refresh();
            return 1;
        }
        return DialogBase::OnDialogMessage(dialog, message, wParam, lParam);
    }
    INT_PTR OnDialogCommand(WORD id, WORD, HWND) override
    {
        if (id != IDOK && id != IDCANCEL) return 0;
        // Stops the timer before the dialog ends, so that no further ticks are generated for a
        // closing dialog.
        KillTimer(Dialog(), kStatisticsTimer);
        EndWith(id);
        return 1;
    }

private:
    // Fills the list again, keeping the row the user scrolled to at the top.
    void Refresh()
    {
        // Read before the refill, which replaces the rows and with them the scroll position. The
        // index counts wrapped rows, so the text at the top can shift if an earlier line wraps
        // differently.
        const LRESULT top = SendItem(kStatisticsList, LB_GETTOPINDEX);
        FillWrappedList(GetDlgItem(Dialog(), kStatisticsList), StatisticsLines(graph_.get(), rates_, GetTickCount()));
        // Skips 0, where the list already starts, and the -1 of LB_ERR.
        if (top > 0) SendItem(kStatisticsList, LB_SETTOPINDEX, WPARAM(top));
    }

    ComPtr<IFilterGraph> graph_;
    ConnectionRates rates_;
};

} // namespace

PlatformDialogTemplate StatisticsDialogTemplate() { return ScrollingListTemplate(u"Statistics"); }

// Walks output pins only: both ends of a connection report it, so taking input pins as well would
// list it twice. Filters whose pins cannot be enumerated and unconnected outputs are left out.
std::vector<ConnectionNode> GraphConnections(IFilterGraph* graph)
{
    std::vector<ConnectionNode> connections;
    for (const ComPtr<IBaseFilter>& filter : Filters(graph)) {
        ComPtr<IEnumPins> pins;
        if (FAILED(filter->EnumPins(pins.Out())) || !pins) continue;
        for (ComPtr<IPin> pin; pins->Next(1, pin.Out(), nullptr) == S_OK && pin;) {
            PIN_DIRECTION direction = PINDIR_INPUT;
            ComPtr<IPin> peer;
            if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) continue;
            if (pin->ConnectedTo(peer.Out()) != S_OK || !peer) continue;
            connections.push_back(ConnectionNode{{}, {}, pin, peer});
        }
    }
    return connections;
}

std::vector<std::u16string> StatisticsLines(IFilterGraph* graph, ConnectionRates& rates, DWORD nowMs)
{
    const std::vector<ConnectionNode> connections = GraphConnections(graph);
    // Sampling comes before any line is written, since AddConnectionLines only looks rates up.
    // Each call is one read: 100 samples at 5000 ms and 125 at 6000 ms give "25/s", while the
    // first read shows "-". Connections gone from the list are forgotten.
    rates.Sample(connections, nowMs);
    std::vector<std::u16string> lines;
    lines.push_back(u"Connections");
    if (connections.empty()) lines.push_back(u"  none");
    for (const ConnectionNode& line : connections) AddConnectionLines(line, rates, lines);
    // Built apart from lines so that the heading appears only when there is something under it;
    // the statistics section below does the same. Connections keeps its heading and says "none".
    std::vector<std::u16string> renderers;
    AddRendererLines(graph, renderers);
    if (!renderers.empty()) {
        lines.push_back(u"Renderers");
        lines.insert(lines.end(), renderers.begin(), renderers.end());
    }
    std::vector<std::u16string> graphStats;
    AddGraphStatistics(graph, graphStats);
    if (!graphStats.empty()) {
        lines.push_back(u"Graph statistics");
        lines.insert(lines.end(), graphStats.begin(), graphStats.end());
    }
    return lines;
}

void ShowStatistics(HINSTANCE instance, HWND owner, IFilterGraph* graph, ConnectionCounters counters)
{
    // The temporary dialog lives until RunModal returns, so its graph reference and rates last
    // exactly as long as the dialog is shown.
    StatisticsDialog(instance, owner, graph, std::move(counters)).RunModal(kDialogStatistics);
}

} // namespace corvane
