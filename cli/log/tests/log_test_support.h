// Helpers of the log library tests: UTF-16LE bytes of a text, files in a
// folder of the test's own, and all the lines a reader hands out.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log/utf16_line_reader.h"

namespace log_test {

// Makes the input of a reader test and collects what comes out. Utf16 puts the low byte of each
// unit first (U+20AC becomes AC 20) and adds neither a byte-order mark nor line ends, TempDir
// keeps the bytes in a file, and ReadAll runs a WholeFile reader over it. Since Write takes raw
// bytes, a test can also store an odd length or half a surrogate pair.
inline std::string Utf16(const std::u16string& text)
{
    std::string bytes;
    for (char16_t u : text) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-log-XXXXXX").string();
        // mkdtemp fills in the X's in place, so path_ is taken from pattern only after the call
        // succeeded.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        // With an error code a failed removal is reported there instead of thrown out of the
        // destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Root() const { return path_; }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes, bool append = false) const
    {
        std::ofstream out(Path(name), std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }

private:
    std::string path_;
};

struct ReadResult {
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
    uint64_t illFormed = 0;
};

inline ReadResult ReadAll(const std::string& path)
{
    ReadResult r;
    const int fd = open(path.c_str(), O_RDONLY);
    corvane_log::Utf16LineReader reader(fd, corvane_log::Utf16LineReader::Mode::WholeFile,
                                        [&](const std::string& m) { r.warnings.push_back(m); });
    // The view dies at the following Next, so the loop copies each line into a string of its own.
    std::string_view line;
    while (reader.Next(&line) == corvane_log::Utf16LineReader::Status::Line) r.lines.emplace_back(line);
    r.illFormed = reader.IllFormedCount();
    close(fd);
    return r;
}

}  // namespace log_test
