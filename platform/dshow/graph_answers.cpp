// GraphAnswers: hello, graph, stats and control, answered from the graph.
#include "dshow/graph_answers.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "dshow/filter_graph.h"
#include "dshow/graph_report.h"

namespace platform::dshow {
namespace {

using nlohmann::json;

constexpr int kProtocolVersion = 1;

json Failure(const std::string& error) { return {{"v", kProtocolVersion}, {"ok", false}, {"error", error}}; }

const char* StateOf(FilterGraph& graph) { return StateName(graph.Control().State()); }

// The caller passes the copy in, so a "graph" answer takes its filter count, topology number and
// document from the same copy. The state is read live and may be newer.
json Hello(FilterGraph& graph, int number, const GraphCopy& copy)
{
    return {{"v", kProtocolVersion}, {"ok", true}, {"pid", int(getpid())},
            {"program", program_invocation_short_name}, {"graph", number},
            {"filters", copy.filters.size()}, {"state", StateOf(graph)}, {"topology", copy.topology}};
}

// Whole milliseconds, the fraction cut off: 12 s and 345678901 ns give 12345. Setting the wall
// clock does not move this clock, so two answers' times can be subtracted.
uint64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

json Stats(FilterGraph& graph)
{
    const GraphCopy copy = CopyTopology(graph);
    return {{"v", kProtocolVersion}, {"ok", true}, {"state", StateOf(graph)}, {"topology", copy.topology},
            {"time_ms", MonotonicMs()}, {"connections", ConnectionCounters(ConnectionsOf(copy))}};
}

json Control(FilterGraph& graph, const json& request)
{
    const auto state = request.find("state");
    if (state == request.end() || !state->is_string()) return Failure("control needs \"state\"");
    HRESULT hr;
    if (*state == "run") hr = graph.Control().Run();
    else if (*state == "pause") hr = graph.Control().Pause();
    else if (*state == "stop") hr = graph.Control().Stop();
    else return Failure("state is \"run\", \"pause\" or \"stop\"");
    // "ok" says only that the request was understood. How the state change went is in "hr", as a
    // signed number: E_FAIL (0x80004005) reads -2147467259.
    return {{"v", kProtocolVersion}, {"ok", true}, {"hr", int32_t(hr)}, {"state", StateOf(graph)}};
}

json Answer(const json& request, FilterGraph& graph, int number)
{
    // AnswerRequest has checked that "v" is present and whole, which this lookup in a const object
    // relies on. Only higher versions are refused; 0 passes.
    if (request["v"].get<int64_t>() > kProtocolVersion) return Failure("this program speaks version 1");
    const auto ask = request.find("ask");
    if (ask == request.end() || !ask->is_string()) return Failure("no \"ask\"");
    if (*ask == "hello") return Hello(graph, number, CopyTopology(graph));
    if (*ask == "graph") {
        const GraphCopy copy = CopyTopology(graph);
        json answer = Hello(graph, number, copy);
        answer["document"] = GraphDocument(copy, ConnectionsOf(copy));
        return answer;
    }
    if (*ask == "stats") return Stats(graph);
    if (*ask == "control") return Control(graph, request);
    return Failure("unknown request \"" + ask->get<std::string>() + "\"");
}

} // namespace

std::optional<std::string> AnswerRequest(std::string_view line, FilterGraph& graph, int number)
{
    json request = json::parse(line.begin(), line.end(), nullptr, false);
    if (request.is_discarded() || !request.is_object()) return std::nullopt;
    const auto v = request.find("v");
    // Without a whole "v" there is no answer at all, while later errors get a Failure. 1.0 parses
    // as a float and is turned away.
    if (v == request.end() || !v->is_number_integer()) return std::nullopt;
    try {
        // Indent -1 keeps the answer on one line. With replace, invalid UTF-8 in a name becomes
        // U+FFFD, where dump would otherwise throw.
        return Answer(request, graph, number).dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const std::exception& e) {
        return Failure(e.what()).dump();
    }
}

} // namespace platform::dshow
