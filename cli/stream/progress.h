// Progress: a one-line bar on standard error while a long command works
// through a file ("[#####.....] 1234 records, 12.3 of 50.0 MiB"), redrawn at
// most ten times a second and only when standard error is a terminal.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace cli::stream {

class Progress {
public:
    Progress(bool wanted, uint64_t total) : on_(wanted && isatty(STDERR_FILENO)), total_(total) {}
    ~Progress() { Done(); }

    void Update(uint64_t done, uint64_t records)
    {
        if (!on_ || (records & 255) != 0) return;   // look at the clock now and then only
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        Draw(done, records);
    }

    void Done()
    {
        if (drawn_) std::fputs("\r\033[K", stderr);   // the line cleared for what follows
        on_ = drawn_ = false;
    }

private:
    void Draw(uint64_t done, uint64_t records)
    {
        constexpr int kWidth = 30;
        const int filled = total_ ? static_cast<int>(done * kWidth / total_) : 0;
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
        bar[kWidth] = 0;
        std::fprintf(stderr, "\r[%s] %llu records, %.1f of %.1f MiB", bar, static_cast<unsigned long long>(records),
                     done / 1048576.0, total_ / 1048576.0);
        std::fflush(stderr);
        drawn_ = true;
    }

    bool on_;
    bool drawn_ = false;
    uint64_t total_;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace cli::stream
