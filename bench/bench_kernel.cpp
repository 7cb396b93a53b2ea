// Kernel services: the cost of WriteFile against a raw write(2) of the same
// 8 bytes (the log writes two small records per sample), and of a critical
// section's enter and leave. Prints the WriteFile / write(2) ratio at the end.
#include "platform/kernel.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A scratch file per benchmark, removed afterwards.
class ScratchFile {
public:
    explicit ScratchFile(const char* name) : path_(std::filesystem::temp_directory_path() / name)
    {
        path_ += "." + std::to_string(getpid());
    }
    ~ScratchFile() { std::filesystem::remove(path_); }
    std::string Path() const { return path_.string(); }
    std::u16string WidePath() const
    {
        std::string p = Path();
        return std::u16string(p.begin(), p.end());
    }

private:
    std::filesystem::path path_;
};

const char kRecord[8] = {'1', '2', ':', ' ', 'R', 'u', 'n', '\n'};

// Both write loops go back to the start of their file this often, so that
// they write into the same few cached pages instead of growing the file.
constexpr int kRewindEvery = 1024;

void BM_RawWrite8(benchmark::State& state)
{
    ScratchFile file("corvane-bench-raw");
    int fd = open(file.Path().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write(fd, kRecord, sizeof kRecord));
        if (++n == kRewindEvery) {
            n = 0;
            lseek(fd, 0, SEEK_SET);
        }
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof kRecord));
}
BENCHMARK(BM_RawWrite8);

void BM_WriteFile8(benchmark::State& state)
{
    ScratchFile file("corvane-bench-writefile");
    HANDLE h = CreateFileW(file.WidePath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        state.SkipWithError("CreateFileW failed");
        return;
    }
    DWORD written;
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(WriteFile(h, kRecord, sizeof kRecord, &written, nullptr));
        if (++n == kRewindEvery) {
            n = 0;
            SetFilePointer(h, 0, nullptr, FILE_BEGIN);
        }
    }
    CloseHandle(h);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof kRecord));
}
BENCHMARK(BM_WriteFile8);

// What a kernel call costs without its system call: a WriteFile of nothing
// looks its handle up and checks it, and stops there.
void BM_HandleLookup(benchmark::State& state)
{
    ScratchFile file("corvane-bench-lookup");
    HANDLE h = CreateFileW(file.WidePath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written;
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteFile(h, kRecord, 0, &written, nullptr));
    CloseHandle(h);
}
BENCHMARK(BM_HandleLookup);

CRITICAL_SECTION g_section;

void BM_EnterLeaveCriticalSection(benchmark::State& state)
{
    if (state.thread_index() == 0) InitializeCriticalSection(&g_section);
    for (auto _ : state) {
        EnterCriticalSection(&g_section);
        LeaveCriticalSection(&g_section);
    }
    if (state.thread_index() == 0) DeleteCriticalSection(&g_section);
}
BENCHMARK(BM_EnterLeaveCriticalSection);
BENCHMARK(BM_EnterLeaveCriticalSection)->Threads(4)->UseRealTime();

// Keeps the time per iteration of each run (the median when there are
// repetitions) so the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio() const
    {
        auto raw = times_.find("BM_RawWrite8"), ours = times_.find("BM_WriteFile8");
        if (raw == times_.end() || ours == times_.end() || raw->second <= 0) return;
        std::printf("WriteFile / write(2), 8 bytes: %.3f (%.1f ns against %.1f ns)\n",
                    ours->second / raw->second, ours->second, raw->second);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

// Unless told otherwise: five repetitions of each, interleaved at random, so
// that a busy machine shifts both sides of the ratio alike.
int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5",
                interleave = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!given) {
        args.push_back(repetitions.data());
        args.push_back(interleave.data());
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    benchmark::Shutdown();
    return 0;
}
