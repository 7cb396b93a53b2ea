// Output: buffered text for standard output, written in large blocks, and
// the few formatters the stream commands need (numbers, GUIDs, JSON
// strings). Fast enough that dumping millions of records costs about what
// reading them does. One Output belongs to one thread.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <platform/dshow.h>

namespace cli::stream {

class Output {
public:
    explicit Output(std::FILE* file = stdout) : file_(file) {}
    ~Output() { Flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    Output& operator<<(std::string_view s)
    {
        if (s.size() > kRoom - used_) Spill(s);
        else std::memcpy(text_ + used_, s.data(), s.size()), used_ += s.size();
        return *this;
    }
    Output& operator<<(char c)
    {
        if (used_ == kRoom) Flush();
        text_[used_++] = c;
        return *this;
    }
    // Text up to its terminator; for a literal the compiler knows the length.
    template <size_t N>
    Output& operator<<(const char (&s)[N])
    {
        return *this << std::string_view(s, __builtin_strnlen(s, N));
    }
    Output& operator<<(long long n) { return Number(n); }
    Output& operator<<(unsigned long long n) { return Number(n); }
    Output& operator<<(int n) { return Number(n); }
    Output& operator<<(unsigned n) { return Number(n); }
    Output& operator<<(long n) { return Number(n); }
    Output& operator<<(unsigned long n) { return Number(n); }
    Output& Hex(uint64_t n);
    Output& Guid(const GUID& g);
    Output& JsonString(std::string_view s);   // with the quotes
    // "a|b|c" as ["a","b","c"], "-" as [].
    Output& JsonNames(std::string_view names);

    // Ends a line; writes the buffer out once it is large.
    void EndLine()
    {
        *this << '\n';
        if (used_ >= kBlock) Flush();
    }
    void Flush();

private:
    static constexpr size_t kBlock = 64 * 1024;       // written out at a line's end past this
    static constexpr size_t kRoom = kBlock + 16 * 1024;

    template <class T>
    Output& Number(T n)
    {
        if (kRoom - used_ < 24) Flush();
        used_ = static_cast<size_t>(std::to_chars(text_ + used_, text_ + kRoom, n).ptr - text_);
        return *this;
    }
    void Spill(std::string_view s);   // text that does not fit what is left

    std::FILE* file_;
    size_t used_ = 0;
    char text_[kRoom];
};

// The braced text of a GUID, "{E436EB83-524F-11CE-9F53-0020AF0BA770}".
std::string GuidText(const GUID& g);
// The media type's one-line text (as the monitor's log writes it) in UTF-8.
std::string MediaTypeText(const AM_MEDIA_TYPE& mt);

} // namespace cli::stream
