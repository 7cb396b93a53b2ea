// Utf16LineReader: block reads, the UTF-16LE to UTF-8 loop and line splitting.
#include "utf16_line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace corvane_log {
namespace {

// Pulls blocks from a descriptor and turns them into UTF-8 lines on demand. Next first asks
// TakeLine for a line already decoded; only when there is none does it drop the used text, read a
// block and let Decode append to text_. Decode sends whatever isn't plain ASCII through Unit,
// which joins surrogate pairs or calls Replace. What a block end cuts apart survives in
// carryByte_, pendingHigh_ and the unfinished line in text_.
constexpr size_t kBlock = 64 * 1024;

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Writes one to four bytes and moves out past them without a bounds check, so the caller must have
// made room. U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void PutCodePoint(uint32_t c, char*& out)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | c >> 6);
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | c >> 12);
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | c >> 18);
        *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

Utf16LineReader::Utf16LineReader(int fd, Mode mode, Warn warn)
    : fd_(fd), mode_(mode), warn_(std::move(warn)), block_(kBlock)
{
}

Utf16LineReader::Status Utf16LineReader::Next(std::string_view* line)
{
    for (;;) {
        if (TakeLine(line)) return Status::Line;
        if (finished_) return Status::End;
        // Keep only the partial line before decoding more after it.
        text_.erase(0, linePos_);
        // Both positions index text_, so they move with the erased front: linePos_ 100 and
        // scanPos_ 140 become 0 and 40.
        scanPos_ -= linePos_;
        linePos_ = 0;
        const ssize_t n = read(fd_, block_.data(), block_.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Status::Error;
        }
        if (n == 0) {
            if (mode_ == Mode::Follow) return Status::End;
            // finished_ is now set, and the next round lets TakeLine hand out an unterminated last
            // line before End is returned.
            FinishFile();
            continue;
        }
        Decode(block_.data(), static_cast<size_t>(n));
    }
}

bool Utf16LineReader::TakeLine(std::string_view* line)
{
    const size_t size = text_.size();
    const char* base = text_.data();
    // A line end is looked for within kMaxLine + 1 bytes of the line's start
    // only, so that where a long line is cut never depends on the blocks.
    const size_t searchEnd = std::min(size, linePos_ + kMaxLine + 1);
    const void* found = scanPos_ < searchEnd ? std::memchr(base + scanPos_, '\n', searchEnd - scanPos_) : nullptr;
    size_t end, next;
    if (found) {
        end = static_cast<size_t>(static_cast<const char*>(found) - base);
        next = end + 1;
        // The test against linePos_ keeps an empty line from looking at a byte before its own
        // start. For "ab\r\n" the '\n' is at 3, so next is 4 and end drops to 2.
        if (end > linePos_ && base[end - 1] == '\r') --end;
    } else if (searchEnd == linePos_ + kMaxLine + 1) {
        end = linePos_ + kMaxLine;
        while (end > linePos_ + 1 && (base[end] & 0xC0) == 0x80) --end;   // not inside a character
        // Nothing is skipped at a cut: the following piece starts with the very byte this one
        // stopped before, and it counts as a line of its own in lineNumber_.
        next = end;
        if (!splitReported_ && warn_) warn_("a line longer than 1 MiB is shown in pieces");
        splitReported_ = true;
    } else if (finished_ && size > linePos_) {
        end = next = size;   // the last line of the file, without its end
    } else {
        // Everything up to here has been searched, so the next call looks only at newly decoded
        // bytes.
        scanPos_ = size;
        return false;
    }
    *line = std::string_view(base + linePos_, end - linePos_);
    linePos_ = scanPos_ = next;
    ++lineNumber_;
    return true;
}

void Utf16LineReader::Decode(const uint8_t* data, size_t size)
{
    const size_t old = text_.size();
    // At most three bytes a unit, and room for a carried unit and a pending
    // high surrogate let go.
    text_.resize(old + size / 2 * 3 + 8);
    // Taken after the resize, which may move the buffer; text_ must not change size again until
    // out is no longer needed.
    char* out = text_.data() + old;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    uint64_t offset = fileOffset_;
    // The carried byte is the low half and the new block's first byte the high half: 41 then 00
    // makes 'A'. The unit began one byte before this block, hence offset - 1. It reads *p
    // unchecked, so size must be at least 1, as Next ensures.
    if (carryByte_ >= 0) {
        Unit(static_cast<char16_t>(carryByte_ | *p << 8), offset - 1, out);
        carryByte_ = -1;
        ++p;
        ++offset;
    }
    while (end - p >= 2) {
        const char16_t u = static_cast<char16_t>(p[0] | p[1] << 8);
        // With a high surrogate pending even an ASCII unit must go through Unit, or the
        // replacement for the surrogate would come out after it.
        if (u < 0x80 && !pendingHigh_) {
            *out++ = static_cast<char>(u);
        } else {
            Unit(u, offset, out);
        }
        p += 2;
        offset += 2;
    }
    if (p < end) carryByte_ = *p;
    fileOffset_ += size;
    text_.resize(static_cast<size_t>(out - text_.data()));
}

void Utf16LineReader::Unit(char16_t u, uint64_t offset, char*& out)
{
    if (pendingHigh_) {
        if (IsLow(u)) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            PutCodePoint(0x10000 + ((pendingHigh_ - 0xD800u) << 10) + (u - 0xDC00u), out);
            pendingHigh_ = 0;
            return;
        }
        // The lone high surrogate is replaced first, then u is judged afresh, as it may start a
        // pair itself: D83D D83D DE00 becomes U+FFFD and U+1F600.
        Replace(pendingHighOffset_, out);
        pendingHigh_ = 0;
    }
    if (IsHigh(u)) {
        pendingHigh_ = u;
        pendingHighOffset_ = offset;
    } else if (IsLow(u)) {
        Replace(offset, out);
    } else {
        PutCodePoint(u, out);
    }
}

void Utf16LineReader::Replace(uint64_t offset, char*& out)
{
    // The count comes first in the condition, so it goes up even when no warn function was given.
    if (illFormed_++ == 0 && warn_)
        warn_("ill-formed UTF-16 at byte offset " + std::to_string(offset) +
              " shown as U+FFFD (later ones without a warning)");
    PutCodePoint(0xFFFD, out);
}

void Utf16LineReader::FinishFile()
{
    finished_ = true;
    if (pendingHigh_) {
        // U+FFFD takes exactly three bytes in UTF-8 (EF BF BD).
        text_.resize(text_.size() + 3);
        char* out = text_.data() + text_.size() - 3;
        Replace(pendingHighOffset_, out);
        text_.resize(static_cast<size_t>(out - text_.data()));
        pendingHigh_ = 0;
    }
    if (carryByte_ >= 0 && warn_)
        warn_("odd length (" + std::to_string(fileOffset_) + " bytes): read up to the last whole character, the byte at offset " +
              std::to_string(fileOffset_ - 1) + " is left out");
    carryByte_ = -1;
}

}  // namespace corvane_log
