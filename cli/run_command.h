// The parts of `corvane-cli run` (run_command*.cpp): building and editing the
// graph from the arguments, the events' names, the counters table. The
// command itself (run_command.cpp) runs the graph and waits for its end.
#pragma once

#include "print_error.h"
#include "run_null_renderer.h"

#include <graph_control.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cli::run {

// Exit codes of the run.
inline constexpr int kCompleted = 0;     // EC_COMPLETE, or --for reached
inline constexpr int kFailedRun = 1;     // an error event or a refused state change
inline constexpr int kNotBuilt = 2;      // the graph cannot be built (also for a bad argument)
inline constexpr int kInterrupted = 130; // Ctrl-C (or the video window closed), after a clean stop

// "WHERE=FILE" of --monitor and --record.
struct PinAndFile {
    std::string where;
    std::string file;
};

struct Options {
    std::vector<std::string> inputs;
    std::vector<std::string> monitors;  // WHERE=LOG
    std::vector<std::string> records;   // WHERE=FILE
    double forSeconds = 0;              // 0: until the graph completes
    double statsSeconds = 0;            // 0: the table only at the end
    std::string saveGraph;
    bool noVideo = false;
    bool fast = false;                  // null renderers take samples as they come
};

// Splits "WHERE=FILE" at its first '='; false when either side is empty.
bool SplitPinAndFile(const std::string& text, PinAndFile* out);

// The output pin WHERE names: "FILTER:PIN", split at the last ':', each side
// a name (a filter's as `graph show` lists it; a pin's name or id) or an
// index in `graph show`'s lists (filters from 0; a filter's pins from 0).
// S_OK with a new reference, or VFW_E_NOT_FOUND with *why told.
HRESULT FindOutputPin(IGraphBuilder* graph, const std::string& where, IPin** pin, std::string* why);

// Video renderers (filters with IVideoWindow) replaced by null renderers on
// the same connection and media type; the null renderers made are added to
// *made. S_OK, or the first failure.
HRESULT ReplaceVideoRenderers(IGraphBuilder* graph, bool paced, std::vector<framework::ComRef<IBaseFilter>>* made);

// Inserts the catalogue filter named name downstream of where with its file,
// as the viewer's Insert Here does; sink true for a filter without outputs
// (Insert After with a sink): the former peer is then left unconnected,
// which is not a failure. Failures are told; false then.
bool InsertNamedFilter(IGraphBuilder* graph, const std::u16string& name, const std::string& where,
                       const std::string& file, bool sink);

// An event as printed: "EC_COMPLETE S_OK (0x00000000)"; the published name
// (or the code in hexadecimal), and each parameter as what it carries.
std::string EventText(LONG code, LONG_PTR param1, LONG_PTR param2);
// Events that end the run with kFailedRun.
bool IsErrorEvent(LONG code);

// The counters of a graph that is built and will not change while read: one
// row a connection (upstream filter:pin -> downstream filter:pin), each video
// renderer's IQualProp figures, each capture pin's IAMDroppedFrames counts, each null renderer's counts, the graph's
// IAMStats values. Rates are over the time since the previous Print (the
// first over the time since Start).
class StatsTable {
public:
    StatsTable(IGraphBuilder* graph, std::vector<NullRenderer*> nullRenderers);
    // Marks the start of the run for the first rates.
    void Start();
    void Print(FILE* to);

private:
    void PrintGraphStatistics(FILE* to);

    struct Connection {
        std::string label;
        corvane::ComPtr<IPin> input;
        int64_t lastSamples = 0;
    };
    corvane::GraphRef graph_;
    std::vector<Connection> connections_;
    std::vector<std::pair<std::string, corvane::ComPtr<IQualProp>>> renderers_;
    std::vector<std::pair<std::string, corvane::ComPtr<IAMDroppedFrames>>> captures_;
    std::vector<NullRenderer*> nullRenderers_;
    int64_t lastPrint_ = 0; // steady clock, ns
};

} // namespace cli::run
