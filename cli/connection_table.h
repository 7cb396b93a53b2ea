// The connections table of `run --stats` and `graph show --attach --stats`:
// one aligned row a connection with the platform allocator's counters.
#pragma once

#include <platform/connection_stats.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct ConnectionRow {
    std::string label;                              // "'Up'.'pin' -> 'Down'.'pin'"
    std::optional<PLATFORM_ALLOCATOR_STATS> stats;  // none: the platform's allocator does not count it
    std::optional<double> rate;                     // samples a second since the previous table
};

// A heading and the rows: connection, samples, bytes, rate/s, buffers in
// use/total, waits ("-" where a row has no figure).
void PrintConnectionTable(FILE* to, const std::vector<ConnectionRow>& rows);

} // namespace cli
