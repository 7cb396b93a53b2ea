// Utf16LineReader: the lines of a monitor log (UTF-16LE on disk, no byte-order
// mark, "\r\n" line ends) handed out as UTF-8, one at a time, in constant
// memory whatever the file's size.
//
//   Utf16LineReader reader(fd, Utf16LineReader::Mode::WholeFile, warn);
//   std::string_view line;
//   while (reader.Next(&line) == Utf16LineReader::Status::Line) use(line);
//
// The file is read in 64 KiB blocks and decoded in one pass. A line's view is
// valid until the next call of Next. Ill-formed UTF-16 (a surrogate without its
// partner) becomes U+FFFD; the first one is reported through warn with its byte
// offset, later ones only counted. In WholeFile mode the end of the file ends
// the last line even without "\r\n", and an odd last byte is reported and
// dropped. In Follow mode the end of the file is only the end of what is there
// now: a partial line, a lone byte or a high surrogate wait for the bytes that
// complete them, and Next may be called again after the file grew.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane_log {

class Utf16LineReader {
public:
    enum class Mode { WholeFile, Follow };
    enum class Status { Line, End, Error };
    using Warn = std::function<void(const std::string&)>;

    // A line longer than this (a file without line ends) is handed out in
    // pieces of this size, so that memory stays bounded.
    static constexpr size_t kMaxLine = 1 << 20;

    // fd stays the caller's; it is read from its current position.
    Utf16LineReader(int fd, Mode mode, Warn warn);

    // Line: *line holds the next line without its "\r\n" (or "\n").
    // End: no more whole lines now (for good in WholeFile mode).
    // Error: read(2) failed; errno tells why.
    Status Next(std::string_view* line);

    // The one-based number of the line last handed out.
    uint64_t LineNumber() const { return lineNumber_; }
    // Bytes of the file read so far.
    uint64_t BytesRead() const { return fileOffset_; }
    // How many ill-formed units were replaced by U+FFFD.
    uint64_t IllFormedCount() const { return illFormed_; }

private:
    // Appends the UTF-8 of bytes [data, data + size), read at fileOffset_.
    void Decode(const uint8_t* data, size_t size);
    void Unit(char16_t unit, uint64_t offset, char*& out);
    void Replace(uint64_t offset, char*& out);
    // WholeFile mode at the end of the file: what is left over is reported.
    void FinishFile();
    bool TakeLine(std::string_view* line);

    const int fd_;
    const Mode mode_;
    Warn warn_;
    std::vector<uint8_t> block_;
    std::string text_;      // decoded UTF-8 not yet handed out, from linePos_
    size_t linePos_ = 0;    // start of the next line in text_
    size_t scanPos_ = 0;    // text_ before this holds no '\n' after linePos_
    uint64_t fileOffset_ = 0;
    uint64_t lineNumber_ = 0;
    uint64_t illFormed_ = 0;
    int carryByte_ = -1;            // the first byte of a unit cut by a block end
    char16_t pendingHigh_ = 0;      // a high surrogate waiting for its low half
    uint64_t pendingHighOffset_ = 0;
    bool finished_ = false;
    bool splitReported_ = false;
};

}  // namespace corvane_log
