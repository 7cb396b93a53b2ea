// The stream commands' shared helpers.
#include "common.h"

#include <charconv>
#include <cstdio>

namespace cli::stream {

// Opens stream files for walking, reports errors on standard error and parses sample ranges.
void PrintError(const std::string& text) { std::fprintf(stderr, "corvane-cli stream: %s\n", text.c_str()); }

bool StreamFile::Open(const std::string& path)
{
    path_ = path;
    std::string why;
    if (!source_.Open(path, &why)) {
        PrintError("cannot open " + path + ": " + why);
        return false;
    }
    // The walker reads through source_, so it is made only once the source is open; after a failed
    // Open, Walker() must not be used.
    walker_ = std::make_unique<serialize::RecordWalker>(source_);
    return true;
}

std::optional<SampleRange> ParseSampleRange(const std::string& text)
{
    SampleRange range;
    const char* p = text.data();
    const char* end = p + text.size();
    auto r = std::from_chars(p, end, range.first);
    if (r.ec != std::errc() || range.first < 0) return std::nullopt;
    if (r.ptr == end) {
        range.last = range.first;
        return range;
    }
    if (*r.ptr != '-') return std::nullopt;
    // "100-" leaves last at INT64_MAX, while "100" alone gives 100 to 100 and "200-100" is
    // refused.
    if (r.ptr + 1 == end) return range;
    r = std::from_chars(r.ptr + 1, end, range.last);
    if (r.ec != std::errc() || r.ptr != end || range.last < range.first) return std::nullopt;
    return range;
}

} // namespace cli::stream
