// The connections table: its columns and their widths.
#include "connection_table.h"

#include <algorithm>

namespace cli {

namespace {

std::string Rate(const std::optional<double>& perSecond)
{
    // No rate is shown as "-", so it cannot be mistaken for a measured 0.0.
    if (!perSecond) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *perSecond);
    return text;
}

} // namespace

void PrintConnectionTable(FILE* to, const std::vector<ConnectionRow>& rows)
{
    // 10 is the length of "connection", so the heading fits when the labels are shorter.
    size_t width = 10;
    for (const ConnectionRow& row : rows) width = std::max(width, row.label.size());
    const int w = int(width);
    std::fprintf(to, "%-*s %10s %12s %8s %9s %7s\n", w, "connection", "samples", "bytes", "rate/s", "buffers",
                 "waits");
    for (const ConnectionRow& row : rows) {
        // Same widths as the heading and the counted rows, with strings in place of numbers, so
        // the columns stay in line.
        if (!row.stats) {
            std::fprintf(to, "%-*s %10s %12s %8s %9s %7s\n", w, row.label.c_str(), "-", "-", "-", "-", "-");
            continue;
        }
        const PLATFORM_ALLOCATOR_STATS& s = *row.stats;
        // Joined first, so that a pair such as "3/8" is right-aligned as one cell.
        const std::string buffers = std::to_string(s.buffersInUse) + "/" + std::to_string(s.buffersTotal);
        std::fprintf(to, "%-*s %10lld %12lld %8s %9s %7lld\n", w, row.label.c_str(), (long long)s.samples,
                     (long long)s.bytes, Rate(row.rate).c_str(), buffers.c_str(), (long long)s.bufferWaits);
    }
}

} // namespace cli
