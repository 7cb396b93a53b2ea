// What the stream commands share: opening a file for reading records, error
// lines on standard error, and the sample range option ("100-200").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <host_file.h>
#include <stream_walk.h>

namespace cli::stream {

// Exit codes of the stream commands besides 0.
inline constexpr int kExitBad = 1;        // verify: a bad record; diff: the files differ
inline constexpr int kExitUnreadable = 2; // a file cannot be opened or is no stream file

// "corvane-cli stream: <text>" on standard error.
void PrintError(const std::string& text);

// A stream file opened for walking. Open prints why it failed.
class StreamFile {
public:
    // false (with an error line) when the file cannot be opened.
    bool Open(const std::string& path);
    serialize::RecordWalker& Walker() { return *walker_; }
    serialize::HostFileSource& Source() { return source_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    serialize::HostFileSource source_;
    std::unique_ptr<serialize::RecordWalker> walker_;
};

struct SampleRange {
    int64_t first = 0;
    int64_t last = INT64_MAX;
    bool Contains(int64_t index) const { return index >= first && index <= last; }
};
// "A-B", "A-" or "A" (sample indexes from 0); nullopt when it is none of them.
std::optional<SampleRange> ParseSampleRange(const std::string& text);

} // namespace cli::stream
