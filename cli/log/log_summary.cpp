// LogSummary: the per-instance sums of a monitor log.
#include "log_summary.h"

#include <cstdint>
#include <limits>

namespace corvane_log {
namespace {

// Times come from the file: a difference or sum of two of them must not
// overflow, whatever they are.
int64_t Saturate(int64_t a, int64_t b, bool subtract)
{
    int64_t r;
    const bool over = subtract ? __builtin_sub_overflow(a, b, &r) : __builtin_add_overflow(a, b, &r);
    if (!over) return r;
    // Overflow goes upwards only when subtracting a negative or adding a positive b: max minus -1
    // stays at max, min minus 1 stays at min.
    return (subtract ? b < 0 : b > 0) ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// Negated as unsigned, since the lowest int64_t has no positive counterpart; it gives 2^63 here.
uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

}  // namespace

double InstanceSummary::SampleRate() const
{
    // Untimed samples add nothing to span, so they are left out above the line too. Spans are in
    // 100 ns units, hence 1e7 per second: 4 timed samples over a span of 40 give 1,000,000 per
    // second.
    return span > 0 ? static_cast<double>(samples - untimed) * 1e7 / static_cast<double>(span) : 0.0;
}

double InstanceSummary::ByteRate() const
{
    return span > 0 ? static_cast<double>(timedBytes) * 1e7 / static_cast<double>(span) : 0.0;
}

// The pointer leads into a vector that may move when the next instance is added, so use it before
// calling Find again. Null means the id is new and the table is full; known ids are still found
// then.
InstanceSummary* LogSummary::Find(std::string_view id)
{
    if (last_ < instances_.size() && instances_[last_].id == id) return &instances_[last_];
    auto found = index_.find(std::string(id));
    if (found == index_.end()) {
        if (instances_.size() >= kMaxInstances) return nullptr;
        // The stored index is the size before the append, so both containers must grow together
        // and instances_ must keep its order.
        found = index_.emplace(std::string(id), instances_.size()).first;
        instances_.emplace_back().id = id;
    }
    last_ = found->second;
    return &instances_[last_];
}

void LogSummary::Add(const LogEvent& e)
{
    // Counted before the lookup, so dropped lines are part of Lines() as well.
    ++lines_;
    if (e.kind == EventKind::Other) ++otherLines_;
    InstanceSummary* s = Find(tracker_.Attribute(e));
    if (!s) {
        ++droppedLines_;
        return;
    }
    ++s->lines;
    switch (e.kind) {
    case EventKind::CheckInputType: s->offeredType.assign(e.detail); break;
    case EventKind::SetTypeInput:
        // The first type is no change, as inputType is still empty; going from A to B and back to
        // A counts two.
        if (!s->inputType.empty() && s->inputType != e.detail) ++s->inputTypeChanges;
        s->inputType.assign(e.detail);
        break;
    case EventKind::SetTypeOutput: s->outputType.assign(e.detail); break;
    case EventKind::Run:
        // Adds the span of the samples read so far, including any that came before the first Run
        // line.
        CloseRun(*s);
        ++s->runs;
        break;
    case EventKind::GetState:
        ++s->stateQueries;
        // Other state numbers count as queries but have no slot in the array.
        if (e.value >= 0 && e.value < 3) ++s->statesSeen[static_cast<size_t>(e.value)];
        s->queryOpen = true;
        break;
    case EventKind::FilterWaiting: AddHolder(*s, e); break;
    case EventKind::Sample: AddSample(*s, e); break;
    case EventKind::Late:
        // The first value is taken whatever its sign; comparing with the initial 0 would hide a
        // log whose values are all negative.
        if (s->late == 0 || e.value > s->worstLate) s->worstLate = e.value;
        ++s->late;
        break;
    case EventKind::Other: break;
    }
}

void LogSummary::AddSample(InstanceSummary& s, const LogEvent& e)
{
    ++s.samples;
    s.bytes += static_cast<uint64_t>(e.length > 0 ? e.length : 0);
    if (e.discontinuity) ++s.discontinuities;
    // Returning here keeps previousStop, so an untimed sample between two timed ones neither makes
    // nor hides a gap.
    if (!e.timed) {
        ++s.untimed;
        return;
    }
    s.timedBytes += static_cast<uint64_t>(e.length > 0 ? e.length : 0);
    if (!s.anyTimed) s.firstStart = e.start;
    s.anyTimed = true;
    s.lastStart = e.start;
    if (!s.runOpen) {
        s.runOpen = true;
        s.runMin = e.start;
        s.runMax = e.stop;
    }
    if (e.start < s.runMin) s.runMin = e.start;
    if (e.stop > s.runMax) s.runMax = e.stop;
    if (s.havePrevious && e.start != s.previousStop) {
        const int64_t gap = Saturate(e.start, s.previousStop, true);
        // Compared by size so that overlaps compete with gaps; on a tie the earlier one stays.
        if (s.gaps == 0 || Magnitude(gap) > Magnitude(s.largestGap)) {
            s.largestGap = gap;
            s.largestGapAt = e.start;
        }
        ++s.gaps;
    }
    s.havePrevious = true;
    s.previousStop = e.stop;
}

void LogSummary::AddHolder(InstanceSummary& s, const LogEvent& e)
{
    // Only the first holder line after a query counts a wait; further holders of the same query
    // find queryOpen cleared.
    if (s.queryOpen) ++s.waits;
    s.queryOpen = false;
    for (Holder& h : s.holders) {
        if (h.reason == e.reason && h.name == e.detail) {
            ++h.count;
            return;
        }
    }
    if (s.holders.size() >= kMaxHolders) {
        ++s.otherHolders;
        return;
    }
    s.holders.push_back({std::string(e.detail), e.reason, 1});
}

void LogSummary::CloseRun(InstanceSummary& s)
{
    // Runs whose last stop is not after their first start add nothing.
    if (s.runOpen && s.runMax > s.runMin) s.span = Saturate(s.span, Saturate(s.runMax, s.runMin, true), false);
    s.runOpen = false;
    s.havePrevious = false;
}

// Without this the last run of each instance is missing from span. A second call adds nothing, as
// CloseRun clears runOpen.
void LogSummary::Finish()
{
    for (InstanceSummary& s : instances_) CloseRun(s);
}

}  // namespace corvane_log
