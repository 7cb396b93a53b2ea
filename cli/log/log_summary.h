// LogSummary: what a monitor log says about each monitor instance, gathered
// line by line into per-instance figures (never the lines themselves), so a
// log of any length is summed up in constant memory.
//
//   LogSummary summary;
//   for each line: summary.Add(ParseLogLine(line));
//   summary.Finish();
//   for (const InstanceSummary& s : summary.Instances()) ...
//
// Stream-time figures count timed samples only. A run is a Run line; the
// monitor writes no Pause or Stop line (those states show only as the numbers
// of its GetState lines, counted by state). Within a run a gap is a sample whose start is not
// the previous timed sample's stop; the first sample of a run starts afresh.
// The span of a run is its last stop minus its first start, and the rates
// divide by the sum of the spans.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "log_event.h"

namespace corvane_log {

struct Holder {
    std::string name;
    WaitReason reason = WaitReason::NotReady;
    uint64_t count = 0;
};

struct InstanceSummary {
    std::string id;   // "" for the lines before the first line with an id
    uint64_t lines = 0;

    std::string offeredType;   // the last CheckInputType
    std::string inputType;     // the last SetType (input)
    std::string outputType;    // the last SetType (output)
    uint64_t inputTypeChanges = 0;   // SetType (input) lines after the first with another type

    uint64_t runs = 0;
    uint64_t samples = 0;
    uint64_t untimed = 0;
    uint64_t bytes = 0;
    uint64_t timedBytes = 0;
    bool anyTimed = false;
    int64_t firstStart = 0, lastStart = 0;
    int64_t span = 0;   // 100 ns units, the sum of the runs' spans

    uint64_t gaps = 0;
    int64_t largestGap = 0;     // start minus the previous stop; negative for an overlap
    int64_t largestGapAt = 0;   // the start of the sample after it
    uint64_t discontinuities = 0;

    uint64_t late = 0;
    int64_t worstLate = 0;   // ms

    uint64_t stateQueries = 0;
    std::array<uint64_t, 3> statesSeen{};   // the answers: stopped, paused, running
    uint64_t waits = 0;   // state queries followed by at least one holder line
    std::vector<Holder> holders;   // in order of first appearance, at most kMaxHolders
    uint64_t otherHolders = 0;     // holder lines beyond that many names

    // Samples per second and bytes per second of stream time; 0 without a span.
    double SampleRate() const;
    double ByteRate() const;

    // Figures of the run being read (Finish closes it).
    bool runOpen = false;
    int64_t runMin = 0, runMax = 0;
    bool havePrevious = false;
    int64_t previousStop = 0;
    bool queryOpen = false;   // the last state query, not yet counted as a wait
};

class LogSummary {
public:
    // Instances beyond this many are counted in DroppedInstanceLines only.
    static constexpr size_t kMaxInstances = 4096;
    static constexpr size_t kMaxHolders = 64;

    void Add(const LogEvent& event);
    void Finish();

    const std::vector<InstanceSummary>& Instances() const { return instances_; }
    uint64_t Lines() const { return lines_; }
    uint64_t OtherLines() const { return otherLines_; }
    uint64_t DroppedInstanceLines() const { return droppedLines_; }

private:
    InstanceSummary* Find(std::string_view id);
    static void AddSample(InstanceSummary& s, const LogEvent& e);
    static void AddHolder(InstanceSummary& s, const LogEvent& e);
    static void CloseRun(InstanceSummary& s);

    InstanceTracker tracker_;
    std::vector<InstanceSummary> instances_;
    std::unordered_map<std::string, size_t> index_;
    size_t last_ = SIZE_MAX;   // the index of the previous line's instance, a cache of Find
    uint64_t lines_ = 0;
    uint64_t otherLines_ = 0;
    uint64_t droppedLines_ = 0;
};

}  // namespace corvane_log
