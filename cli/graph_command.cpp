// The `graph` subcommands of corvane-cli: save, check, show, dot and picture.
// Each builds one graph the way the viewer's command line does (media files
// rendered, a graph file opened in place of what came before, libraries
// registered), then writes or prints it; `show --attach` prints another
// program's graph instead (attach_show.cpp).
#include "commands.h"
#include "print_error.h"

#include "attach_command.h"
#include "com_session.h"
#include "graph_build.h"

#include <editing/capture_source.h>
#include <graph_control.h>
#include <graph_picture.h>
#include <mirror_graph.h>
#include <startup.h>

#include <graphfile/graph_file.h>
#include <graphfile/graph_live.h>
#include <graphfile/graph_print.h>
#include <mediatype/hresult_text.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace cli {

namespace {

using graphfile::Utf16;
using mediatype::HResultText;

// Exit codes of the subcommands beyond 0 (done).
constexpr int kFailed = 1;        // save, show, dot, picture: nothing written; check: differences
constexpr int kUnreadable = 2;    // check: the file cannot be read

// A saved graph names its source by a path that holds wherever it is opened.
std::string Absolute(const std::string& path)
{
    // The error_code overload does not throw, so a path that cannot be made absolute falls through
    // as it was typed and the caller meets the failure when it opens it.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // Dots are folded in the text alone, without looking at the disk: in /home/u, "../v/./a.avi"
    // becomes "/home/v/a.avi".
    return ec ? path : absolute.lexically_normal().string();
}

// A camera's legacy device name: three letters, a number, a colon ("CAM1:").
bool IsCameraArgument(const std::string& input)
{
    // The count starts after the three letters, and the size test in the loop keeps it inside
    // inputs shorter than that.
    size_t digits = 0;
    while (3 + digits < input.size() && std::isdigit(static_cast<unsigned char>(input[3 + digits]))) ++digits;
    // The length test comes first so that back() and begin() + 3 are reached only with at least
    // four characters. "CAM12:" has 2 digits and 6 characters and passes; "CAM:" has the right
    // length but no digit and fails; "CAM1:x" is one character too long.
    return input.size() == 4 + digits && digits > 0 && input.back() == ':' &&
           std::all_of(input.begin(), input.begin() + 3, [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// The camera's capture filter, named as the catalogue names it, with its
// first output rendered as the viewer's Render Pin does.
bool AddCamera(corvane::GraphRef& graph, const std::u16string& device)
{
    // Each step below runs only while hr is a success, so hr ends up holding the first failure,
    // and the smart pointers release whatever was obtained by then.
    corvane::ComPtr<IUnknown> object;
    corvane::ComPtr<IBaseFilter> filter;
    corvane::ComPtr<IPin> output;
    HRESULT hr = corvane::CreateCaptureFilter(device.c_str(), object.Out());
    if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_IBaseFilter, filter.OutVoid());
    // The filter has to be in the graph before its pin is rendered, since Render connects pins of
    // filters the graph already holds. For "CAM1:" it is named "Video Capture CAM1:".
    if (SUCCEEDED(hr)) hr = graph->AddFilter(filter.get(), (u"Video Capture " + device).c_str());
    if (SUCCEEDED(hr)) hr = corvane::FindUnconnectedPin(filter.get(), PINDIR_OUTPUT, output.Out());
    if (SUCCEEDED(hr)) hr = graph->Render(output.get());
    if (SUCCEEDED(hr)) return true;
    Error(graphfile::Utf8(device) + ": no camera graph: " + HResultText(hr));
    return false;
}

} // namespace

bool BuildGraph(const std::vector<std::string>& inputs, corvane::GraphRef& graph, std::vector<std::string>* report)
{
    corvane::EnsureCompanionFilters();
    HRESULT hr = corvane::NewGraph(graph);
    if (FAILED(hr) || !graph) {
        Error("no filter graph manager: " + HResultText(hr));
        return false;
    }
    for (const std::string& input : inputs) {
        const std::u16string path = Utf16(input);
        // The kind of argument is decided by the first test that matches; RenderFile is the
        // fallback, so a mistyped name ends there with its error.
        if (corvane::IsLibraryArgument(path)) {
            corvane::RegisterLibrary(path.c_str());
        } else if (corvane::IsGraphFileArgument(path)) {
            graphfile::GraphRecord record;
            std::string error;
            // The file is read before the current graph is replaced, so an unreadable one fails
            // without a new graph being made.
            if (!graphfile::ReadGraphFile(input, &record, &error)) {
                Error(error);
                return false;
            }
            // A fresh graph takes the place of the current one, so nothing rendered from earlier
            // arguments remains beside the file's filters.
            if (FAILED(hr = corvane::NewGraph(graph)) || !graph) {
                Error("no filter graph manager: " + HResultText(hr));
                return false;
            }
            *report = graphfile::OpenGraph(graph.get(), record);
        } else if (IsCameraArgument(input)) {
            if (!AddCamera(graph, path)) return false;
        } else if (FAILED(hr = graph->RenderFile(Utf16(Absolute(input)).c_str(), nullptr))) {
            // The message shows the argument as typed, though the path rendered was the absolute
            // one.
            Error(input + ": cannot be rendered: " + HResultText(hr));
            return false;
        }
    }
    return true;
}

namespace {

// The graph read back as a record, or false with the error told.
bool Record(const corvane::GraphRef& graph, graphfile::GraphRecord* record)
{
    HRESULT hr = graphfile::RecordGraph(graph.get(), record);
    if (SUCCEEDED(hr)) return true;
    Error("the graph cannot be read: " + HResultText(hr));
    return false;
}

// An empty report means that opening found no difference, and one fixed line says so; otherwise
// each difference is a line of its own.
void PrintReport(const std::vector<std::string>& report, FILE* to)
{
    if (report.empty()) std::fprintf(to, "%s\n", graphfile::kSameGraph);
    for (const std::string& line : report) std::fprintf(to, "%s\n", line.c_str());
}

// Builds the graph from inputs, or reads the graph another program runs at
// attach (drawn through a read-only mirror), and hands it with its record to
// write; the exit code.
template <class Write> int WithRecord(const std::vector<std::string>& inputs, const std::string& attach, Write write)
{
    // An attached graph needs no building or stopping here: write gets the mirror made from the
    // record, so a writer that draws the graph and one that prints the record both work unchanged.
    if (!attach.empty()) {
        graphfile::GraphRecord record;
        if (!attach::ReadAttached(attach, &record)) return attach::kUnreachable;
        return write(corvane::MakeMirrorGraph(record), record);
    }
    // Neither source was given. The option parser cannot catch this, because inputs and --attach
    // are each optional on their own.
    if (inputs.empty()) {
        Error("an input or --attach PID[:N] is needed");
        return kUsageExitCode;
    }
    // Declared before the graph because locals are destroyed in reverse order: the graph is
    // released while the COM session is still open.
    ComSession com;
    corvane::GraphRef graph;
    std::vector<std::string> report;
    graphfile::GraphRecord record;
    if (!BuildGraph(inputs, graph, &report) || !Record(graph, &record)) return kFailed;
    // Goes to stderr so that the text `show` prints on stdout stays free of notes. An empty report
    // is skipped here, so the "same graph" line is not printed.
    if (!report.empty()) PrintReport(report, stderr);  // what opening a graph file found
    // The graph is stopped only after write returns, as the picture writer draws from the live
    // graph; the code is kept meanwhile.
    const int code = write(graph, record);
    if (graph) corvane::StopGraph(graph);
    return code;
}

// --attach on a subcommand that otherwise builds its graph from its inputs.
CLI::Option* AddAttachOption(CLI::App* command, std::string& address, CLI::Option* inputs, const char* what)
{
    // The address is checked while the command line is parsed, and excludes() refuses it together
    // with inputs, so WithRecord does not have to choose between the two.
    return command
        ->add_option("--attach", address,
                     std::string("PID:N as `corvane-cli graphs` lists it, or PID for a process's one graph: ") + what)
        ->check(attach::AddressCheck())
        ->excludes(inputs);
}

int WriteText(const std::string& path, const std::string& text)
{
    std::string error;
    if (graphfile::WriteTextFile(path, text, &error)) return 0;
    Error(error);
    return kFailed;
}

// Exit code 1 is kept for real differences: a file that cannot be read and a graph that cannot be
// created both give 2. The file is read first, so a bad one is told before COM is started.
int Check(const std::string& path)
{
    graphfile::GraphRecord record;
    std::string error;
    if (!graphfile::ReadGraphFile(path, &record, &error)) {
        Error(error);
        return kUnreadable;
    }
    ComSession com;
    corvane::EnsureCompanionFilters();
    corvane::GraphRef graph;
    HRESULT hr = corvane::NewGraph(graph);
    if (FAILED(hr) || !graph) {
        Error("no filter graph manager: " + HResultText(hr));
        return kUnreadable;
    }
    const std::vector<std::string> report = graphfile::OpenGraph(graph.get(), record);
    // Here the report is the command's result, so it goes to stdout, and an empty one still prints
    // its line.
    PrintReport(report, stdout);
    return report.empty() ? 0 : kFailed;
}

// "WxH" within the painter's limits.
bool ParseSize(const std::string& text, int* width, int* height)
{
    // Catches anything after the second number: "480x536" converts 2 fields and passes,
    // "480x536px" converts 3 and "480x" only 1, and both are refused.
    char tail = 0;
    return std::sscanf(text.c_str(), "%dx%d%c", width, height, &tail) == 2 && *width > 0 && *height > 0 &&
           *width <= 8192 && *height <= 8192;
}

// One instance serves all the subcommands. They can share fields because exactly one subcommand
// runs per command line.
struct GraphOptions {
    std::vector<std::string> inputs;
    std::string input;
    std::string output;
    // Also set by save, dot and picture; empty means that the graph is built from inputs.
    std::string attach;       // show --attach
    // 0 stands for "not given", as the option itself accepts only positive numbers.
    double statsSeconds = 0;  // show --stats
    // Kept as text so that the default passes through ParseSize like a typed value.
    std::string size = std::to_string(corvane::kViewWidth) + "x" + std::to_string(corvane::kViewHeight);
};

// The one input of dot and picture, none when it is left out for --attach.
std::vector<std::string> Inputs(const GraphOptions& options)
{
    // An empty list, not a list with an empty string, is what makes WithRecord report the missing
    // input.
    if (options.input.empty()) return {};
    return {options.input};
}

} // namespace

void AddGraphCommands(CLI::App& app, CommandContext& context)
{
    // The callbacks run after this function has returned, so each holds a share of the options.
    // context is captured by reference and must outlive the parsing.
    auto options = std::make_shared<GraphOptions>();
    CLI::App* graph = app.add_subcommand("graph", "Build filter graphs, save them to graph files (.cvg), check, "
                                                  "print and draw them");
    graph->require_subcommand(1);

    CLI::App* save = graph->add_subcommand(
        "save", "Render media files into one graph (as corvane's command line does; a .cvg is opened in place of "
                "the graph so far, a .dll registered) and save it. Exit 0 saved, 1 failed.");
    CLI::Option* saveInputs = save->add_option("inputs", options->inputs, "Media files, graph files, libraries");
    AddAttachOption(save, options->attach, saveInputs, "save the graph another program runs, as it is now");
    save->add_option("-o,--output", options->output, "The graph file to write")->required();
    save->callback([options, &context] {
        context.exitCode = WithRecord(options->inputs, options->attach, [&](const corvane::GraphRef&, const graphfile::GraphRecord& r) {
            std::string error;
            if (graphfile::WriteGraphFile(options->output, r, &error)) return 0;
            Error(error);
            return kFailed;
        });
    });

    CLI::App* check = graph->add_subcommand(
        "check", "Open a graph file into a new graph and print what differs (one line each). Exit 0 the same, "
                 "1 with differences, 2 when the file cannot be read.");
    check->add_option("file", options->input, "The graph file")->required();
    check->callback([options, &context] { context.exitCode = Check(options->input); });

    CLI::App* show = graph->add_subcommand(
        "show", "Print a graph as text: filters, pins, connections with their media types; a media file or graph "
                "file built here, or with --attach the graph another program runs (`corvane-cli graphs` lists them). "
                "Exit 0, 1 failed (or the graph cannot be reached), 130 interrupted while following --stats.");
    CLI::Option* input = show->add_option("input", options->input, "A media file or a graph file");
    // Kept in a variable because --stats below is tied to it.
    CLI::Option* attachOption = show->add_option("--attach", options->attach,
                                           "PID:N as `corvane-cli graphs` lists it, or PID for a process's one graph: "
                                           "print that graph, with a first line naming its program, process and state")
                              ->check(attach::AddressCheck())
                              ->excludes(input);
    show->add_option("--stats", options->statsSeconds,
                     "With --attach: then print its connections' counters every SECONDS (the graph again when it "
                     "changes) until Ctrl-C or the program's end (exit 0)")
        ->check(CLI::PositiveNumber)
        ->needs(attachOption);
    show->callback([options, &context] {
        // Attached graphs bypass WithRecord here, since ShowAttached may go on following the
        // counters instead of writing once.
        if (!options->attach.empty()) {
            context.exitCode = attach::ShowAttached(options->attach, options->statsSeconds);
            return;
        }
        // Must be tested before the call below, which wraps the input in a one-element list that
        // WithRecord would not see as empty.
        if (options->input.empty()) {
            Error("graph show: an input or --attach PID[:N] is needed");
            context.exitCode = kUsageExitCode;
            return;
        }
        context.exitCode = WithRecord({options->input}, {}, [](const corvane::GraphRef&, const graphfile::GraphRecord& r) {
            std::fputs(graphfile::GraphText(r).c_str(), stdout);
            return 0;
        });
    });

    CLI::App* dot = graph->add_subcommand(
        "dot", "Write a graph as a Graphviz DOT file (draw it with dot -Tsvg). Exit 0 written, 1 failed.");
    CLI::Option* dotInput = dot->add_option("input", options->input, "A media file or a graph file");
    AddAttachOption(dot, options->attach, dotInput, "write the graph another program runs");
    dot->add_option("-o,--output", options->output, "The DOT file to write")->required();
    dot->callback([options, &context] {
        context.exitCode = WithRecord(Inputs(*options), options->attach, [&](const corvane::GraphRef&, const graphfile::GraphRecord& r) {
            return WriteText(options->output, graphfile::GraphDot(r));
        });
    });

    CLI::App* picture = graph->add_subcommand(
        "picture", "Draw a graph as corvane's graph view draws it and write it as a PNG. Exit 0 written, 1 failed.");
    CLI::Option* pictureInput = picture->add_option("input", options->input, "A media file or a graph file");
    AddAttachOption(picture, options->attach, pictureInput, "draw the graph another program runs");
    picture->add_option("-o,--output", options->output, "The PNG file to write")->required();
    picture->add_option("--size", options->size, "WIDTHxHEIGHT of the view, at most 8192x8192")->capture_default_str();
    picture->callback([options, &context] {
        int width = 0, height = 0;
        // The size is checked before any graph is built, so a bad one costs no rendering.
        if (!ParseSize(options->size, &width, &height)) {
            Error("--size: expected WIDTHxHEIGHT, e.g. 480x536");
            context.exitCode = kUsageExitCode;
            return;
        }
        // This writer uses the graph and not the record; with --attach that graph is the mirror.
        context.exitCode = WithRecord(Inputs(*options), options->attach, [&](const corvane::GraphRef& g, const graphfile::GraphRecord&) {
            HRESULT hr = corvane::SaveGraphPicture(g.get(), width, height, options->output);
            if (SUCCEEDED(hr)) return 0;
            Error(options->output + ": not written: " + HResultText(hr));
            return kFailed;
        });
    });
}

} // namespace cli
