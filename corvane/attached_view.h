// The viewer's hold on a graph that another program runs: the connection to
// it (graphfile::AttachedGraph), the read-only mirror the view draws in place
// of a graph of its own (mirror_graph.h), its state and the counters of its
// connections as last read. The rates and the Statistics dialog take those
// counters through Counters(), as they take a local graph's from its
// allocators.
//
//   std::string error;
//   auto attached = AttachedView::Attach("4711", &error);
//   main.graph = attached->Mirror();
//   ...once a second: switch (attached->Refresh(&error)) ...
//
// Every call that talks to the other program waits at most
// graphfile::kAttachTimeoutMs. User-interface thread only.
#pragma once

#include "connection_rates.h"
#include "graph_control.h"

#include <graphfile/graph_attach.h>
#include <memory>
#include <string>

namespace corvane {

// "corvane-cli (pid 4711)", with ":N" after the pid for a process's further graphs.
std::u16string ProgramLabel(const graphfile::PublishedGraph& graph);

class AttachedView {
public:
    enum class Poll {
        kSame,    // the counters are new, the graph is as it was
        kChanged, // the graph's filters or connections changed: a new mirror
        kGone,    // the other program has ended
        kFailed,  // it did not answer (the error says why)
    };

    // Connects to the published graph at address ("PID:N" or "PID") and reads
    // its graph and counters; null with *error set when any of it fails.
    static std::unique_ptr<AttachedView> Attach(const std::string& address, std::string* error);

    // ProgramLabel of the attached graph.
    std::u16string Label() const { return ProgramLabel(client_->Info()); }
    const graphfile::PublishedGraph& Info() const { return client_->Info(); }
    // The stand-in graph of the last read; replaced when the topology changes.
    const GraphRef& Mirror() const { return mirror_; }
    // The state as last read (State_Stopped for an answer this viewer does not know).
    FILTER_STATE State() const { return state_; }
    // The other program's millisecond clock at the last read of the counters.
    DWORD CountersTimeMs() const { return DWORD(table_->counters.timeMs); }

    // Reads the counters and state again, and the graph too when its
    // topology number moved.
    Poll Refresh(std::string* error);
    // state: "run", "pause" or "stop"; *hr is the other side's IMediaControl
    // result, and the state is read again after it. False with *error set
    // when the request could not be made (Gone() then tells whether the
    // program ended).
    bool Control(const std::string& state, HRESULT* hr, std::string* error);
    bool Gone() const { return client_->Gone(); }

    // The counters of the mirror's connections as last read, by input pin;
    // E_NOINTERFACE for a pin of another mirror or an uncounted connection.
    // The function follows every later read and stays valid after this object
    // is gone (it then answers the last counters).
    ConnectionCounters Counters() const;

private:
    // The mirror's input pins in the record's connection order, with the
    // counters read for them.
    struct Table {
        std::vector<ComPtr<IPin>> inputs;
        uint64_t topology = 0; // of the graph the inputs were found in
        graphfile::GraphCounters counters;
    };

    explicit AttachedView(std::unique_ptr<graphfile::AttachedGraph> client) : client_(std::move(client)) {}
    bool ReadGraph(std::string* error);
    bool ReadCounters(std::string* error);

    std::unique_ptr<graphfile::AttachedGraph> client_;
    GraphRef mirror_;
    FILTER_STATE state_ = State_Stopped;
    // Shared with the Counters() functions, which read it as it is changed.
    std::shared_ptr<Table> table_ = std::make_shared<Table>();
};

// "stopped", "paused", "running" as a filter state; State_Stopped otherwise.
FILTER_STATE ParseGraphState(const std::string& state);

} // namespace corvane
