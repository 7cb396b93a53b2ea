// LogEvent: one line of a monitor log taken apart. The monitor writes
//
//   <ms>: <id> CheckInputType: <media type text>
//   <ms>: <id> SetType (input):<media type text>      (output): for the other pin
//   <ms>: <id> Run
//   <ms>: GetState <0|1|2>
//   <ms>: Filter <name> not ready                     or " can't cue"
//   <ms>: <id> Sample <length> bytes[D] time <start> to <stop>
//   <ms>: <id> Sample <length> bytes[D] untimed
//   <ms>: <id> Late: <ms> ms
//
// where <ms> is the signed milliseconds since that monitor was made and <id>
// its instance id in lower-case hexadecimal. Only the state queries and the
// lines naming the filters that hold them up carry no id. A line of any other
// form is kind Other and keeps its text.
//
// ParseLogLine only looks at the line: the views in the event point into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane_log {

enum class EventKind { CheckInputType, SetTypeInput, SetTypeOutput, Run, GetState, FilterWaiting, Sample, Late, Other };

enum class WaitReason { NotReady, CantCue };

struct LogEvent {
    bool hasMs = false;
    int32_t ms = 0;
    std::string_view text;     // the line after "<ms>: " (the whole line without that column)
    EventKind kind = EventKind::Other;
    std::string_view id;       // empty for GetState, FilterWaiting and Other
    std::string_view detail;   // the media type text, or the waiting filter's name
    int64_t length = 0;        // Sample
    bool discontinuity = false;
    bool timed = false;
    int64_t start = 0, stop = 0;   // 100 ns units, when timed
    int64_t value = 0;             // Late: milliseconds; GetState: the state number
    WaitReason reason = WaitReason::NotReady;
};

LogEvent ParseLogLine(std::string_view line);

// The lower-case name of a kind as --json and diff show it ("sample", ...).
const char* KindName(EventKind kind);

// The monitor instance a line belongs to. Lines with an id are that id's;
// the state-query lines, which carry none, are counted with the instance
// whose line came last before them ("" before any).
class InstanceTracker {
public:
    std::string_view Attribute(const LogEvent& event)
    {
        if (!event.id.empty() && event.id != last_) last_.assign(event.id);
        return last_;
    }

private:
    std::string last_;
};

}  // namespace corvane_log
