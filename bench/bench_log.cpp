// Reading the monitor's log: lines a second of `corvane-cli log` and `log
// summary` (the whole program, and the library loop inside it) on a log of
// 4 KiB samples, beside the floor: reading the file and converting its
// UTF-16 to UTF-8 in one loop, with nothing else done.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log/log_summary.h"
#include "log/utf16_line_reader.h"

namespace {

// Counts the two opening lines as well, so the file holds 399998 sample lines. The loops below
// check their results against this number.
constexpr int64_t kLines = 400000;

// A log as the monitor writes it for 15 fps video in 4 KiB samples, made once.
const std::string& LogFile()
{
    // Built on the first call only; later calls return the same path, so every benchmark reads the
    // same file.
    static const std::string path = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "corvane-bench-log-XXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        const std::string file = dir + "/monitor.log";
        std::ofstream out(file, std::ios::binary);
        std::string line, bytes;
        auto put = [&](const std::string& text) {
            bytes.clear();
            // Each character becomes two bytes, low byte first with a zero high byte. That is
            // valid UTF-16 only because all the text put here is ASCII.
            for (char c : text + "\r\n") bytes += {c, '\0'};
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        };
        put("0: 55d0c8a1b2c0 SetType (input):Video/RGB565 176x144 15fps");
        put("1: 55d0c8a1b2c0 Run");
        // The division comes first, so 15 neighbouring lines share a leading number: i = 14 gives
        // 0, i = 15 gives 66 with time 9999990 to 10666656. Each sample starts where the one
        // before it ends.
        for (int64_t i = 2; i < kLines; ++i)
            put(std::to_string(i / 15 * 66) + ": 55d0c8a1b2c0 Sample 4096 bytes time " + std::to_string(i * 666666) +
                " to " + std::to_string((i + 1) * 666666));
        std::atexit([] { std::filesystem::remove_all(std::filesystem::path(path).parent_path()); });
        // The stream is flushed and closed as the lambda returns, before a caller can open the
        // path.
        return file;
    }();
    return path;
}

void Floor(benchmark::State& state)
{
    std::vector<unsigned char> block(64 * 1024);
    // One two-byte unit grows to at most three bytes, so a full block of 65536 bytes needs at most
    // 98304 here and the writes need no bounds check.
    std::vector<char> text(block.size() / 2 * 3);
    for (auto _ : state) {
        const int fd = open(LogFile().c_str(), O_RDONLY);
        size_t newlines = 0;
        for (ssize_t n; (n = read(fd, block.data(), block.size())) > 0;) {
            char* out = text.data();
            // The block size is even, so full reads never split a unit; the i + 1 test keeps an
            // odd last byte from being read as half of one.
            for (ssize_t i = 0; i + 1 < n; i += 2) {
                const unsigned u = block[i] | block[i + 1] << 8;
                if (u < 0x80) {
                    *out++ = static_cast<char>(u);
                    newlines += u == '\n';
                } else if (u < 0x800) {
                    *out++ = static_cast<char>(0xC0 | u >> 6);
                    *out++ = static_cast<char>(0x80 | (u & 0x3F));
                } else {
                    *out++ = static_cast<char>(0xE0 | u >> 12);
                    *out++ = static_cast<char>(0x80 | (u >> 6 & 0x3F));
                    *out++ = static_cast<char>(0x80 | (u & 0x3F));
                }
            }
            benchmark::DoNotOptimize(text.data());
        }
        close(fd);
        // Each line ends in one newline, so a failed open or a short read shows up as an error and
        // not as a fast result.
        if (newlines != kLines) state.SkipWithError("line count");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The library loop of `log summary`: lines, their parse and the sums.
void SummaryLoop(benchmark::State& state)
{
    for (auto _ : state) {
        const int fd = open(LogFile().c_str(), O_RDONLY);
        corvane_log::Utf16LineReader reader(fd, corvane_log::Utf16LineReader::Mode::WholeFile, nullptr);
        corvane_log::LogSummary summary;
        std::string_view line;
        // Any status other than Line ends the loop; the sample count below tells whether it
        // stopped early.
        while (reader.Next(&line) == corvane_log::Utf16LineReader::Status::Line)
            summary.Add(corvane_log::ParseLogLine(line));
        summary.Finish();
        close(fd);
        // SetType and Run are not samples, hence the 2. All lines carry the same address, so the
        // first instance holds every sample.
        if (summary.Instances().at(0).samples != kLines - 2) state.SkipWithError("sample count");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The whole program, standard output to /dev/null.
void Program(benchmark::State& state, std::vector<std::string> args)
{
    // args is this call's own copy, so the path is appended once per run. This also creates the
    // log before timing starts.
    args.push_back(LogFile());
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            std::vector<char*> argv = {const_cast<char*>(CORVANE_CLI_PATH)};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(CORVANE_CLI_PATH, argv.data());
            // Reached only when execv fails. _exit skips the exit handlers inherited from the
            // parent, one of which deletes the log folder; 127 makes the parent report an error.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("corvane-cli failed");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(Floor)->Name("floor: read(2) 64 KiB + UTF-16 to UTF-8")->Unit(benchmark::kMillisecond)->UseRealTime();
// The work happens in a child process, which this process's CPU time would miss, so wall time is
// measured. The in-process loops use it too, to stay comparable.
BENCHMARK_CAPTURE(Program, log, std::vector<std::string>{"log"})->Name("corvane-cli log > /dev/null")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Program, summary, std::vector<std::string>{"log", "summary"})
    ->Name("corvane-cli log summary")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SummaryLoop)->Name("summary loop in process")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
