// `corvane-cli graphs` and `corvane-cli control`: the graphs that this user's
// programs publish, listed, and the state of one of them changed from here.
#include "commands.h"
#include "print_error.h"

#include "attach_command.h"

#include <graphfile/graph_attach.h>
#include <mediatype/hresult_text.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace cli {

namespace attach {

namespace {

// A positive decimal number that fits an int.
bool IsNumber(const std::string& text)
{
    // Nine digits at most keep the value under 2147483647, so a conversion to int cannot overflow;
    // 1000000000 is refused although it would fit. The test for a leading zero rejects "0" itself
    // as well as "007", and it comes after the empty check because it reads the first character.
    return !text.empty() && text.size() <= 9 && text[0] != '0' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool IsAddress(const std::string& text)
{
    // Splits at the first colon only. "12:3:4" leaves "3:4" as the second half, whose colon is no
    // digit, and "12:" leaves an empty half; IsNumber refuses both.
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return IsNumber(text);
    return IsNumber(text.substr(0, colon)) && IsNumber(text.substr(colon + 1));
}

CLI::Validator AddressCheck()
{
    return CLI::Validator(
        [](std::string& text) {
            // CLI11 takes an empty string as a pass and other text as the message of a usage
            // error.
            return IsAddress(text) ? std::string() : "'" + text + "' is not a graph address (PID or PID:N)";
        },
        "PID[:N]");
}

namespace {

// Columns left-aligned under their heading, numbers right-aligned, two
// spaces between.
void PrintColumns(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& numeric)
{
    // numeric sets the number of columns, so a row may not have more cells than it has entries.
    std::vector<size_t> widths(numeric.size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            const std::string pad(widths[i] - row[i].size(), ' ');
            const bool last = i + 1 == row.size();
            // The last column gets no trailing pad when it is left-aligned, so lines do not end in
            // filler. In a numeric column 7 wide, "12" is printed after five spaces.
            line += numeric[i] ? pad + row[i] : row[i] + (last ? "" : pad);
            if (!last) line += "  ";
        }
        std::printf("%s\n", line.c_str());
    }
}

int ListGraphs(bool json)
{
    const std::vector<graphfile::PublishedGraph> graphs = graphfile::ListPublishedGraphs();
    // Decided before the empty check, so that with no graphs the JSON reader gets an empty array
    // and not a sentence.
    if (json) {
        nlohmann::json list = nlohmann::json::array();
        for (const graphfile::PublishedGraph& g : graphs)
            list.push_back({{"address", g.Address()}, {"pid", g.pid}, {"graph", g.number}, {"program", g.program},
                            {"filters", g.filters}, {"state", g.state}, {"topology", g.topology}});
        std::printf("%s\n", list.dump(2).c_str());
        return 0;
    }
    if (graphs.empty()) {
        std::printf("no published graphs\n");
        return 0;
    }
    // The heading is a row like the others, so it counts towards the widths; its five cells match
    // the five flags passed below.
    std::vector<std::vector<std::string>> rows{{"address", "program", "pid", "filters", "state"}};
    for (const graphfile::PublishedGraph& g : graphs)
        rows.push_back({g.Address(), g.program, std::to_string(g.pid), std::to_string(g.filters), g.state});
    PrintColumns(rows, {false, false, true, true, false});
    return 0;
}

// The IMediaControl call's name for the messages: "run" -> "Run".
std::string CallName(const std::string& state)
{
    std::string name = state;
    // Holds for a lowercase ASCII first letter only, which the IsMember check on the state
    // argument ensures.
    if (!name.empty()) name[0] = char(name[0] - 'a' + 'A');
    return name;
}

int Control(const std::string& address, const std::string& state)
{
    std::string error;
    std::unique_ptr<graphfile::AttachedGraph> graph = graphfile::AttachedGraph::Connect(address, &error);
    HRESULT hr = S_OK;
    std::string after;
    // False here means that the request got no answer, with the reason in error. The graph's own
    // verdict on the call comes back separately in hr. A failed Connect leaves graph null, and the
    // order of the test keeps it from being used.
    if (!graph || !graph->Control(state, &hr, &error, &after)) {
        Error(error);
        return kUnreachable;
    }
    // Printed before hr is looked at, so a refused call also shows the state the graph is in.
    std::printf("%s\n", after.c_str());
    if (SUCCEEDED(hr)) return 0;
    Error(CallName(state) + " refused: " + mediatype::HResultText(hr));
    return kUnreachable;
}

struct Options {
    bool json = false;
    std::string address;
    std::string state;
};

} // namespace

} // namespace attach

void AddAttachCommands(CLI::App& app, CommandContext& context)
{
    // The callbacks run after this function has returned, so each holds a share of the options.
    // The context is captured by reference and must outlive the parsing.
    auto options = std::make_shared<attach::Options>();
    CLI::App* graphs = app.add_subcommand(
        "graphs", "List the filter graphs that this user's programs publish while they run: address (PID:N, for "
                  "`graph show --attach` and `control`), program, process id, number of filters, state. Exit 0.");
    graphs->add_flag("--json", options->json, "Print them as a JSON array");
    graphs->callback([options, &context] { context.exitCode = attach::ListGraphs(options->json); });

    CLI::App* control = app.add_subcommand(
        "control", "Run, pause or stop a graph that another program publishes and print its state after the call. "
                   "Exit 0 done, 1 the graph cannot be reached or refused the call, 2 usage.");
    control->add_option("address", options->address, "PID:N as `graphs` lists it, or PID for a process's one graph")
        ->required()
        ->check(attach::AddressCheck());
    // Control relies on this check and the address check: a bad value ends as a usage error before
    // the callback connects to a graph.
    control->add_option("state", options->state, "run, pause or stop")
        ->required()
        ->check(CLI::IsMember({"run", "pause", "stop"}));
    control->callback([options, &context] { context.exitCode = attach::Control(options->address, options->state); });
}

} // namespace cli
