// `corvane-cli run INPUT...`: builds a graph as `graph` does, inserts the
// monitors and recorders its arguments name, runs it headless and prints its
// events as they come and the counters table at the end (and every --stats
// seconds). The exit code says how the run ended (run_command.h).
#include "commands.h"

#include "com_session.h"
#include "graph_build.h"
#include "interrupt_handler.h"
#include "run_command.h"

#include <graphfile/graph_file.h>
#include <graphfile/graph_live.h>
#include <mediatype/hresult_text.h>
#include <platform/screen_ext.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <memory>

namespace cli {

namespace {

using namespace run;
using corvane::ComPtr;
using mediatype::HResultText;
using Clock = std::chrono::steady_clock;

// How long one wait for an event lasts at most: the delay before Ctrl-C,
// --for and --stats are seen.
constexpr LONG kEventWaitMs = 50;

bool SaveGraph(IGraphBuilder* graph, const std::string& path)
{
    graphfile::GraphRecord record;
    std::string error;
    HRESULT hr = graphfile::RecordGraph(graph, &record);
    if (FAILED(hr)) error = "the graph cannot be read: " + HResultText(hr);
    if (SUCCEEDED(hr) && graphfile::WriteGraphFile(path, record, &error)) return true;
    Error(error);
    return false;
}

// The graph with the edits of options; false with the failure told.
bool Edit(IGraphBuilder* graph, const Options& options, std::vector<framework::ComRef<IBaseFilter>>* nulls)
{
    for (const auto& [list, name, sink] : {std::tuple{&options.monitors, u"Tarn Monitor", false},
                                           std::tuple{&options.records, u"Serial to File", true}}) {
        for (const std::string& argument : *list) {
            PinAndFile at;
            if (!SplitPinAndFile(argument, &at)) {
                Error("'" + argument + "': expected WHERE=FILE");
                return false;
            }
            if (!InsertNamedFilter(graph, name, at.where, at.file, sink)) return false;
        }
    }
    // Saved before --no-video: a null renderer exists only in this process,
    // and the file should open wherever the graph can be built.
    if (!options.saveGraph.empty() && !SaveGraph(graph, options.saveGraph)) return false;
    if (!options.noVideo) return true;
    HRESULT hr = ReplaceVideoRenderers(graph, !options.fast, nulls);
    if (FAILED(hr)) Error("--no-video: the video renderers cannot be replaced: " + HResultText(hr));
    return SUCCEEDED(hr);
}

// The input kind of the screen's close button (PlatformScreenWaitInput).
constexpr int kScreenClosed = 7;

// Whether the run shows video: a video renderer kept and a screen presented
// on a display (CORVANE_PRESENTER=sdl; corvane-cli is headless otherwise).
// The screen is asked only then, so that no other graph starts it.
bool Showing(IGraphBuilder* graph, const Options& options)
{
    if (options.noVideo || (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))) return false;
    const char* presenter = std::getenv("CORVANE_PRESENTER");
    if (!presenter || std::string_view(presenter) != "sdl") return false;
    ComPtr<IEnumFilters> filters;
    ComPtr<IBaseFilter> filter;
    if (FAILED(graph->EnumFilters(filters.Out())) || !filters) return false;
    bool video = false;
    while (!video && filters->Next(1, filter.Out(), nullptr) == S_OK) {
        ComPtr<IVideoWindow> window;
        video = SUCCEEDED(filter->QueryInterface(IID_IVideoWindow, window.OutVoid())) && window;
    }
    return video && std::string_view(PlatformScreenPresenterName()) == "sdl";
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs the graph until its end; the exit code. Events go to standard output
// as they come: "[seconds] EC_NAME parameters".
int Play(IGraphBuilder* graph, const Options& options, StatsTable& table)
{
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    HRESULT hr = graph->QueryInterface(IID_IMediaControl, control.OutVoid());
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaEvent, events.OutVoid());
    if (FAILED(hr)) {
        Error("the graph has no control: " + HResultText(hr));
        return kNotBuilt;
    }
    InterruptHandler handler;
    const Clock::time_point start = Clock::now();
    table.Start();
    if (FAILED(hr = control->Run())) {
        Error("Run refused: " + HResultText(hr));
        (void)control->Stop();
        return kFailedRun;
    }
    std::printf("running\n");
    std::fflush(stdout);

    int code = -1;
    double nextStats = options.statsSeconds;
    const bool showing = Showing(graph, options);
    while (code < 0) {
        // A shown screen is presented by the thread that waits for its input.
        LONG wait = kEventWaitMs;
        if (int kind = -1; showing) {
            if (PlatformScreenWaitInput(kEventWaitMs, &kind, nullptr, nullptr, nullptr) && kind == kScreenClosed)
                code = kInterrupted;
            wait = 0;
        }
        LONG event = 0;
        LONG_PTR param1 = 0, param2 = 0;
        if (code < 0 && events->GetEvent(&event, &param1, &param2, wait) == S_OK) {
            std::printf("[%8.3f] %s\n", Since(start), EventText(event, param1, param2).c_str());
            std::fflush(stdout);
            (void)events->FreeEventParams(event, param1, param2);
            if (IsErrorEvent(event) || (event == EC_COMPLETE && FAILED(HRESULT(param1)))) code = kFailedRun;
            else if (event == EC_COMPLETE) code = kCompleted;
            else if (event == EC_USERABORT) code = kInterrupted;
        }
        const double now = Since(start);
        if (code < 0 && InterruptHandler::Interrupted()) code = kInterrupted;
        if (code < 0 && options.forSeconds > 0 && now >= options.forSeconds) code = kCompleted;
        if (code < 0 && options.statsSeconds > 0 && now >= nextStats) {
            std::printf("[%8.3f] counters\n", now);
            table.Print(stdout);
            nextStats += options.statsSeconds;
        }
    }
    if (FAILED(hr = control->Stop())) {
        Error("Stop refused: " + HResultText(hr));
        return kFailedRun;
    }
    std::printf("stopped after %.3f s\n", Since(start));
    return code;
}

int Run(const Options& options)
{
    ComSession com;
    corvane::GraphRef graph;
    std::vector<std::string> report;
    std::vector<framework::ComRef<IBaseFilter>> nulls;
    if (!BuildGraph(options.inputs, graph, &report) || !Edit(graph.get(), options, &nulls)) {
        if (graph) (void)corvane::StopGraph(graph);
        return kNotBuilt;
    }
    for (const std::string& line : report) std::fprintf(stderr, "%s\n", line.c_str());

    std::vector<NullRenderer*> counted;
    for (const framework::ComRef<IBaseFilter>& null : nulls) counted.push_back(static_cast<NullRenderer*>(null.get()));
    StatsTable table(graph.get(), counted);
    const int code = Play(graph.get(), options, table);
    table.Print(stdout);
    return code;
}

} // namespace

void AddRunCommand(CLI::App& app, CommandContext& context)
{
    auto options = std::make_shared<Options>();
    CLI::App* run = app.add_subcommand(
        "run", "Build a graph (as `graph save` does; a camera as CAM1:), run it headless, print its events and its "
               "counters. Exit 0 completed (or --for reached), 1 an error event or a refused state change, "
               "2 the graph cannot be built, 130 interrupted (Ctrl-C) after a clean stop.");
    run->add_option("inputs", options->inputs, "Media files, graph files (.cvg), cameras (CAM1:), libraries")
        ->required();
    run->add_option("--monitor", options->monitors,
                    "WHERE=LOG: \"Tarn Monitor\" into the connection leaving output pin WHERE (FILTER:PIN, names "
                    "as `graph show` prints them, or indexes), its log in LOG");
    run->add_option("--record", options->records,
                    "WHERE=FILE: \"Serial to File\" after output pin WHERE, writing FILE (what followed the pin is "
                    "left unconnected, as the viewer's Insert After leaves it)");
    run->add_option("--for", options->forSeconds, "Stop after SECONDS (default: at EC_COMPLETE)")
        ->check(CLI::PositiveNumber);
    run->add_option("--stats", options->statsSeconds, "Print the counters table every SECONDS")
        ->check(CLI::PositiveNumber);
    run->add_option("--save-graph", options->saveGraph, "Save the graph as built (.cvg) before running it; with the video renderers that --no-video replaces only for the run");
    run->add_flag("--no-video", options->noVideo, "Replace video renderers by null renderers that count what they get, at the clock's pace");
    run->add_flag("--fast", options->fast, "With --no-video: the null renderers take samples as fast as they come instead of at their times")
        ->needs("--no-video");
    run->callback([options, &context] { context.exitCode = Run(*options); });
}

} // namespace cli
