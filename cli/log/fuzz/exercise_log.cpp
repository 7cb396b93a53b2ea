// ExerciseLog: the file read whole into the summary and the diff's
// normalizer, and read again as a file that grows in two steps.
#include "exercise_log.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "log/log_compare.h"
#include "log/log_summary.h"
#include "log/utf16_line_reader.h"

namespace corvane_log::fuzz {
namespace {

void Append(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) __builtin_trap();
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Whole-file lines, through the summary and the normalizer as the commands use them.
std::vector<std::string> ReadWhole(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("log", 0);
    Append(fd, data, size);
    lseek(fd, 0, SEEK_SET);
    Utf16LineReader reader(fd, Utf16LineReader::Mode::WholeFile, nullptr);
    LogSummary summary;
    LogNormalizer normalizer;
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.Next(&line) == Utf16LineReader::Status::Line) {
        if (!IsUtf8(line)) __builtin_trap();
        const LogEvent event = ParseLogLine(line);
        summary.Add(event);
        normalizer.Normalize(event);
        lines.emplace_back(line);
    }
    summary.Finish();
    close(fd);
    return lines;
}

std::vector<std::string> ReadGrowing(const uint8_t* data, size_t size, size_t cut)
{
    const int writer = memfd_create("log", 0);
    const int fd = open(("/proc/self/fd/" + std::to_string(writer)).c_str(), O_RDONLY);
    Utf16LineReader reader(fd, Utf16LineReader::Mode::Follow, nullptr);
    std::vector<std::string> lines;
    std::string_view line;
    for (auto [from, to] : {std::pair{size_t(0), cut}, std::pair{cut, size}}) {
        Append(writer, data + from, to - from);
        while (reader.Next(&line) == Utf16LineReader::Status::Line) lines.emplace_back(line);
    }
    close(fd);
    close(writer);
    return lines;
}

}  // namespace

bool IsUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

void ExerciseLog(const uint8_t* data, size_t size)
{
    if (size == 0) return;
    const size_t cut = (size - 1) * data[0] / 255;
    ++data;
    --size;
    std::vector<std::string> whole = ReadWhole(data, size);
    const std::vector<std::string> growing = ReadGrowing(data, size, cut);
    // Follow keeps waiting for the end of an unended last line (and for the
    // partner of a last high surrogate, which is on that line).
    const size_t even = size & ~size_t(1);
    const bool lastEnded = even >= 2 && data[even - 2] == '\n' && data[even - 1] == 0;
    if (!lastEnded && !whole.empty()) whole.pop_back();
    if (growing != whole) __builtin_trap();
}

}  // namespace corvane_log::fuzz
