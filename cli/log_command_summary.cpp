// `corvane-cli log summary FILE`: per monitor instance, what the log says about
// its stream: type, runs, samples, times, rates, gaps, lateness, state waits.
#include <cinttypes>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "log/log_summary.h"
#include "log_command.h"

namespace cli {
namespace {

using corvane_log::InstanceSummary;
using corvane_log::LogSummary;
using corvane_log::WaitReason;

// Adds up a whole log and reports it per monitor instance, as text or as JSON Lines. Summarize
// feeds each parsed line from ForEachLogLine into one LogSummary, closes it with Finish, and only
// then prints a head with the totals and one block or object per instance. PrintInstance and
// InstanceJson are the two renderings of the same InstanceSummary, so a new value usually belongs
// in both.
const char* ReasonText(WaitReason r) { return r == WaitReason::NotReady ? "not ready" : "can't cue"; }

// The offered type appears only while no input type is known. Once there is one, the output type
// is added only if it differs: input "X", output "Y" and 2 changes give "X (output: Y) (changed 2
// times)".
std::string TypeText(const InstanceSummary& s)
{
    if (s.inputType.empty())
        return s.offeredType.empty() ? "none agreed" : "none agreed (last offered: " + s.offeredType + ")";
    std::string text = s.inputType;
    if (!s.outputType.empty() && s.outputType != s.inputType) text += " (output: " + s.outputType + ")";
    if (s.inputTypeChanges) text += " (changed " + std::to_string(s.inputTypeChanges) + " times)";
    return text;
}

void PrintInstance(const InstanceSummary& s)
{
    // An entry with an empty id holds the lines that came before any instance was named.
    if (s.id.empty())
        std::printf("lines before the first line with an instance id\n");
    else
        std::printf("monitor %s\n", s.id.c_str());
    std::printf("  type: %s\n", TypeText(s).c_str());
    std::printf("  runs: %" PRIu64 "\n", s.runs);
    std::printf("  samples: %" PRIu64 ", %" PRIu64 " bytes", s.samples, s.bytes);
    if (s.untimed) std::printf(" (%" PRIu64 " untimed)", s.untimed);
    std::printf("\n");
    if (s.anyTimed)
        std::printf("  start: first %" PRId64 ", last %" PRId64 " (100 ns)\n", s.firstStart, s.lastStart);
    // Without stream time there is nothing to divide by, so the rate line is left out. The span is
    // in units of 100 ns: 25,000,000 of them divided by 1e7 print as 2.500 s.
    if (s.span > 0)
        std::printf("  rate: %.3f samples/s, %.1f bytes/s over %.3f s of stream time\n", s.SampleRate(), s.ByteRate(),
                    static_cast<double>(s.span) / 1e7);
    std::printf("  gaps: %" PRIu64, s.gaps);
    // 1e4 units of 100 ns make a millisecond, so a gap of 333,333 prints as 33.333 ms.
    if (s.gaps)
        std::printf(", largest %" PRId64 " (%.3f ms) before the sample at %" PRId64, s.largestGap,
                    static_cast<double>(s.largestGap) / 1e4, s.largestGapAt);
    // The line break at the front ends the gaps line, which may or may not have got its second
    // half; the later lines are put together in the same way.
    std::printf("\n  discontinuities: %" PRIu64 "\n", s.discontinuities);
    std::printf("  late: %" PRIu64, s.late);
    if (s.late) std::printf(", worst %" PRId64 " ms", s.worstLate);
    std::printf("\n  state queries: %" PRIu64, s.stateQueries);
    // The index is the state itself: 0 stopped, 1 paused, 2 running. InstanceJson uses the same
    // order.
    if (s.stateQueries)
        std::printf(" (stopped %" PRIu64 ", paused %" PRIu64 ", running %" PRIu64 ")", s.statesSeen[0], s.statesSeen[1],
                    s.statesSeen[2]);
    std::printf(", waits: %" PRIu64, s.waits);
    // The first entry opens the bracket and the later ones follow a comma, whether it comes from
    // holders or is the sum of the other filters. The last printf closes the bracket under the
    // same condition, so the two must change together.
    const char* separator = " (";
    for (const auto& h : s.holders) {
        std::printf("%s%s %s %" PRIu64, separator, h.name.c_str(), ReasonText(h.reason), h.count);
        separator = ", ";
    }
    if (s.otherHolders) std::printf("%sother filters %" PRIu64, separator, s.otherHolders);
    std::printf("%s\n", s.holders.empty() && !s.otherHolders ? "" : ")");
}

// Counts are there even when they are zero, so a consumer can rely on those keys. Values that mean
// something only after an event, such as first_start, largest_gap or worst_late_ms, are left out
// when it never happened, because a 0 would look like a measurement.
nlohmann::json InstanceJson(const InstanceSummary& s)
{
    nlohmann::json j{{"id", s.id},
                     {"lines", s.lines},
                     {"type", s.inputType},
                     {"output_type", s.outputType},
                     {"offered_type", s.offeredType},
                     {"type_changes", s.inputTypeChanges},
                     {"runs", s.runs},
                     {"samples", s.samples},
                     {"untimed", s.untimed},
                     {"bytes", s.bytes},
                     {"stream_time", s.span},
                     {"samples_per_second", s.SampleRate()},
                     {"bytes_per_second", s.ByteRate()},
                     {"gaps", s.gaps},
                     {"discontinuities", s.discontinuities},
                     {"late", s.late},
                     {"state_queries", s.stateQueries},
                     {"states", {{"stopped", s.statesSeen[0]}, {"paused", s.statesSeen[1]}, {"running", s.statesSeen[2]}}},
                     {"waits", s.waits}};
    if (s.anyTimed) {
        j["first_start"] = s.firstStart;
        j["last_start"] = s.lastStart;
    }
    if (s.gaps) {
        j["largest_gap"] = s.largestGap;
        j["largest_gap_at"] = s.largestGapAt;
    }
    if (s.late) j["worst_late_ms"] = s.worstLate;
    // Set even without holders, so the key is then an empty array and not missing.
    j["holders"] = nlohmann::json::array();
    for (const auto& h : s.holders) j["holders"].push_back({{"name", h.name}, {"reason", ReasonText(h.reason)}, {"count", h.count}});
    if (s.otherHolders) j["other_holders"] = s.otherHolders;
    return j;
}

// The file name comes from the command line and may hold bytes that aren't UTF-8; the replace
// handler turns them into U+FFFD where the default would throw.
void PrintJsonLine(const nlohmann::json& j)
{
    std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

int Summarize(const std::string& file, bool json)
{
    LogSummary summary;
    // Nothing has been printed yet, so a file that fails halfway leaves standard output empty
    // instead of showing totals of a part.
    if (!ForEachLogLine(file, [&](const LogLineView& v) { summary.Add(v.event); })) return kLogUnreadable;
    // Comes after the last Add and before the first total is read.
    summary.Finish();
    size_t named = 0;
    // The entry without an id isn't a monitor instance, so it is left out of this count though it
    // is still printed below: entries "", "a1" and "b2" count as 2.
    for (const auto& s : summary.Instances()) named += !s.id.empty();
    if (json) {
        PrintJsonLine({{"file", file},
                       {"lines", summary.Lines()},
                       {"unrecognised_lines", summary.OtherLines()},
                       {"instances", named}});
    } else {
        std::printf("%s: %" PRIu64 " lines (%" PRIu64 " not in a form the monitor writes), %zu monitor instance%s\n",
                    file.c_str(), summary.Lines(), summary.OtherLines(), named, named == 1 ? "" : "s");
    }
    // Goes to standard error, so the JSON Lines on standard output stay parseable.
    if (summary.DroppedInstanceLines())
        LogWarning(file, "more than " + std::to_string(LogSummary::kMaxInstances) + " instances: " +
                             std::to_string(summary.DroppedInstanceLines()) + " lines of the later ones are not summed up");
    for (const auto& s : summary.Instances()) {
        if (json)
            PrintJsonLine(InstanceJson(s));
        else
            PrintInstance(s);
    }
    return 0;
}

}  // namespace

void AddLogSummaryCommand(CLI::App& log, CommandContext& context)
{
    struct Options {
        std::string file;
        bool json = false;
    };
    // Shared with the callback, which runs during parsing, after this function has returned;
    // context is held by reference and must live until then.
    auto o = std::make_shared<Options>();
    CLI::App* cmd = log.add_subcommand("summary", "Per monitor instance: type, runs, samples, times, rates, gaps, "
                                                  "discontinuities, lateness and state waits");
    cmd->footer("Times are in 100 ns units, rates per second of stream time (timed samples only; a\n"
                "run's span is its last stop minus its first start). A run is a Run line: the monitor\n"
                "writes no Pause or Stop line, so those show only as the answers of the state queries.\n"
                "A gap is a sample whose start is not the previous sample's stop in the same run.\n"
                "State queries carry no instance id and count for the instance whose line came last\n"
                "before them. Exit codes: 0 read, 2 the file cannot be read.");
    cmd->add_option("FILE", o->file, "The log file")->required();
    cmd->add_flag("--json", o->json, "JSON Lines: one object for the file, then one per instance");
    cmd->callback([o, &context] {
        context.exitCode = Summarize(o->file, o->json);
        // Empties what printf has buffered before control goes back to the parser's caller.
        std::fflush(stdout);
    });
}

}  // namespace cli
