// Comparing two monitor logs line by line after taking out what differs on
// every run: the millisecond column, and the instance ids (object addresses),
// which become #1, #2, ... in the order each file first names them.
//
//   LogNormalizer na, nb;          one per file
//   CompareLogs(sourceA, sourceB, onHunk)
//
// The comparison walks both files together and keeps at most a window of
// lines of each, so it runs in constant memory. Where the lines part, it looks
// for the nearest line the two have in common within the window and reports
// what lies before it as one hunk: lines changed (both sides), or lines only
// in A or only in B. Without a common line in the window the whole window is
// one changed hunk.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "log_event.h"

namespace corvane_log {

class LogNormalizer {
public:
    // Ids beyond this many are all written "#?".
    static constexpr size_t kMaxIds = 4096;
    std::string Normalize(const LogEvent& event);

private:
    std::unordered_map<std::string, size_t> ids_;
};

struct DiffLine {
    uint64_t number = 0;   // the line's number in its file
    EventKind kind = EventKind::Other;
    std::string text;      // normalized
};

// Hands out the next line to compare; false at the end of the file.
using DiffSource = std::function<bool(DiffLine*)>;

struct Hunk {
    uint64_t lineA = 0, lineB = 0;   // where it starts in each file (the next line when that side is empty)
    std::vector<DiffLine> a, b;
};

struct DiffCounts {
    uint64_t hunks = 0;
    uint64_t linesA = 0, linesB = 0;       // lines compared in each file
    uint64_t onlyA = 0, onlyB = 0;         // lines in hunks, per side
    std::array<uint64_t, 9> byKind{};      // lines in hunks (both sides), indexed by EventKind
};

inline constexpr size_t kDiffWindow = 64;

DiffCounts CompareLogs(const DiffSource& a, const DiffSource& b, const std::function<void(const Hunk&)>& onHunk,
                       size_t window = kDiffWindow);

}  // namespace corvane_log
