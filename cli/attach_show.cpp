// `corvane-cli graph show --attach`: another program's graph printed as
// `graph show` prints one, and with --stats its connections' counters followed
// in the table of `run --stats` until Ctrl-C or the program's end.
#include "attach_command.h"
#include "print_error.h"

#include "connection_table.h"
#include "interrupt_handler.h"

#include <graphfile/graph_attach.h>
#include <graphfile/graph_print.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

namespace cli::attach {

namespace {

using Clock = std::chrono::steady_clock;

void PrintGraph(const graphfile::PublishedGraph& info, const graphfile::GraphRecord& record)
{
    std::printf("graph %s of %s (process %d): %s\n", info.Address().c_str(), info.program.c_str(), info.pid,
                info.state.c_str());
    std::fputs(graphfile::GraphText(record).c_str(), stdout);
    std::fflush(stdout);
}

// Follows the counters of one attached graph: a table each period, the graph
// again when its topology changes. Rates are per connection label, so that a
// changed graph keeps the rates of the connections it kept.
class CountersFollower {
public:
    CountersFollower(graphfile::AttachedGraph& graph, const graphfile::GraphRecord& record)
        : graph_(graph), start_(Clock::now()), topology_(graph.Info().topology)
    {
        Labels(record);
    }

    // Reads the counters once, to have a start for the first rates.
    bool Start(std::string* error)
    {
        graphfile::GraphCounters counters;
        if (!graph_.ReadCounters(&counters, error)) return false;
        Remember(counters);
        return true;
    }

    // One period's table (after the graph, when it changed); false with
    // *error when the graph could not be read.
    bool Next(std::string* error)
    {
        graphfile::GraphCounters counters;
        if (!graph_.ReadCounters(&counters, error)) return false;
        if (counters.topology != topology_) {
            graphfile::GraphRecord record;
            if (!graph_.ReadGraph(&record, error)) return false;
            topology_ = graph_.Info().topology;
            std::printf("[%8.3f] the graph changed\n", Seconds());
            PrintGraph(graph_.Info(), record);
            Labels(record);
            // The counters must be of the graph just printed, row for row.
            if (!graph_.ReadCounters(&counters, error)) return false;
            if (counters.topology != topology_) return true;
        }
        std::printf("[%8.3f] counters, %s\n", Seconds(), counters.state.c_str());
        PrintConnectionTable(stdout, Rows(counters));
        std::fflush(stdout);
        Remember(counters);
        return true;
    }

private:
    double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

    void Labels(const graphfile::GraphRecord& record)
    {
        labels_.clear();
        for (const graphfile::ConnectionRecord& c : record.connections)
            labels_.push_back(graphfile::PinLabel(record, c.from) + " -> " + graphfile::PinLabel(record, c.to));
    }

    std::vector<ConnectionRow> Rows(const graphfile::GraphCounters& counters) const
    {
        const double seconds = counters.timeMs > lastTimeMs_ ? double(counters.timeMs - lastTimeMs_) / 1000 : 0;
        std::vector<ConnectionRow> rows;
        for (size_t i = 0; i < labels_.size(); ++i) {
            ConnectionRow& row = rows.emplace_back(ConnectionRow{labels_[i], std::nullopt, std::nullopt});
            if (i >= counters.connections.size() || !counters.connections[i].counted) continue;
            row.stats = counters.connections[i].stats;
            const auto last = lastSamples_.find(labels_[i]);
            if (last != lastSamples_.end() && seconds > 0)
                row.rate = double(row.stats->samples - last->second) / seconds;
        }
        return rows;
    }

    void Remember(const graphfile::GraphCounters& counters)
    {
        lastSamples_.clear();
        for (size_t i = 0; i < labels_.size() && i < counters.connections.size(); ++i)
            if (counters.connections[i].counted) lastSamples_[labels_[i]] = counters.connections[i].stats.samples;
        lastTimeMs_ = counters.timeMs;
    }

    graphfile::AttachedGraph& graph_;
    const Clock::time_point start_;
    // The topology of the graph last printed. Info() follows every answer,
    // the counters' too, so it cannot tell that the graph changed.
    uint64_t topology_;
    std::vector<std::string> labels_;           // per connection of the graph last printed
    std::map<std::string, int64_t> lastSamples_; // per label, at the previous read
    uint64_t lastTimeMs_ = 0;                    // the publisher's clock at the previous read
};

// What a failed read means: the program's end (exit 0, said on standard
// output), Ctrl-C, or a graph that stopped answering.
int Failed(const graphfile::AttachedGraph& graph, const std::string& error)
{
    if (InterruptHandler::Interrupted()) return kInterrupted;
    if (graph.Gone()) {
        std::printf("%s\n", graphfile::kGraphGone);
        return 0;
    }
    Error(error);
    return kUnreachable;
}

// How often the wait for the next period looks at Ctrl-C.
constexpr auto kInterruptLook = std::chrono::milliseconds(50);

int Follow(graphfile::AttachedGraph& graph, const graphfile::GraphRecord& record, double statsSeconds)
{
    InterruptHandler handler;
    CountersFollower follower(graph, record);
    std::string error;
    if (!follower.Start(&error)) return Failed(graph, error);
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(statsSeconds));
    for (Clock::time_point next = Clock::now() + period;; next += period) {
        while (Clock::now() < next && !InterruptHandler::Interrupted())
            std::this_thread::sleep_for(std::min<Clock::duration>(kInterruptLook, next - Clock::now()));
        if (InterruptHandler::Interrupted()) return kInterrupted;
        if (!follower.Next(&error)) return Failed(graph, error);
    }
}

} // namespace

int ShowAttached(const std::string& address, double statsSeconds)
{
    std::string error;
    std::unique_ptr<graphfile::AttachedGraph> graph = graphfile::AttachedGraph::Connect(address, &error);
    graphfile::GraphRecord record;
    if (!graph || !graph->ReadGraph(&record, &error)) {
        Error(error);
        return kUnreachable;
    }
    PrintGraph(graph->Info(), record);
    return statsSeconds > 0 ? Follow(*graph, record, statsSeconds) : 0;
}

bool ReadAttached(const std::string& address, graphfile::GraphRecord* record)
{
    std::string error;
    std::unique_ptr<graphfile::AttachedGraph> graph = graphfile::AttachedGraph::Connect(address, &error);
    if (graph && graph->ReadGraph(record, &error)) return true;
    Error(error);
    return false;
}

} // namespace cli::attach
