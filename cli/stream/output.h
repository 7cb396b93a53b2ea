// Output: buffered text for standard output, written in large blocks, and
// the few formatters the stream commands need (numbers, GUIDs, JSON
// strings). Fast enough that dumping millions of records costs about what
// reading them does. One Output belongs to one thread.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <platform/dshow.h>

namespace cli::stream {

class Output {
public:
    explicit Output(std::FILE* file = stdout) : file_(file) { text_.reserve(kBlock + 4096); }
    ~Output() { Flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    Output& operator<<(std::string_view s)
    {
        text_.append(s);
        return *this;
    }
    Output& operator<<(char c)
    {
        text_.push_back(c);
        return *this;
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
        text_.push_back('\n');
        if (text_.size() >= kBlock) Flush();
    }
    void Flush();

private:
    static constexpr size_t kBlock = 64 * 1024;

    template <class T>
    Output& Number(T n)
    {
        char digits[24];
        const auto done = std::to_chars(digits, digits + sizeof digits, n);
        text_.append(digits, done.ptr);
        return *this;
    }

    std::FILE* file_;
    std::string text_;
};

// The braced text of a GUID, "{E436EB83-524F-11CE-9F53-0020AF0BA770}".
std::string GuidText(const GUID& g);
// The media type's one-line text (as the monitor's log writes it) in UTF-8.
std::string MediaTypeText(const AM_MEDIA_TYPE& mt);

} // namespace cli::stream
