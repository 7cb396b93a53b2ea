// Throughput of "Serial from file" -> "Tarn Monitor" -> "Serial to File" in
// the platform's graph, for 188-byte, 4 KiB and 64 KiB samples, with and
// without a monitor log, beside the floor under it: the bare read(2) and
// write(2) calls of the same sizes that the stream file and the log need
// (reading the input in the reader's pattern; one write per sample group, two
// when its data is above 4 KiB; one per log line). "vs_floor" is the
// pipeline's time over the floor's, both measured in the same run; between
// iterations the file system is synced, so that neither pays for the
// other's writeback.
//
//   build/bench/bench_serialize [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <platform/com.h>
#include <platform/dshow.h>
#include <platform/kernel.h>
#include <platform/registry.h>

#include "stream_file.h"

namespace {

DEFINE_GUID(CLSID_TarnMonitor, 0x000A91F7, 0xCEB1, 0x478B, 0xAA, 0xC2, 0x0A, 0xAA, 0x73, 0x82, 0x8F, 0x02);
DEFINE_GUID(CLSID_SerialToFile, 0xA17169C2, 0x8EA3, 0x42ED, 0x9C, 0x83, 0xE4, 0x8B, 0x5E, 0x16, 0xB9, 0x37);
DEFINE_GUID(CLSID_SerialFromFile, 0x77D31CEA, 0xAE19, 0x4656, 0x8F, 0xDF, 0xEB, 0xC3, 0x8B, 0x90, 0xE1, 0x13);

constexpr size_t kGroupHead = 9 + 22;   // properties record and a timed body's head
constexpr size_t kLogLine = 2 * 52;     // "12345: 55d0c8a1b2c0 Sample 4096 bytes time 0 to 333333"
constexpr size_t kStreamBytes = 48u << 20;

template <class T>
void Release(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A folder, a hive and COM for the whole run; both modules registered.
class Environment {
public:
    static Environment& Get()
    {
        static Environment environment;
        return environment;
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    bool ok() const { return ok_; }

    // A stream file of `count` samples of `size` bytes as "Serial to File" writes them.
    const std::string& Input(LONG size, int count)
    {
        std::string& path = inputs_[size];
        if (!path.empty()) return path;
        path = Path("in-" + std::to_string(size) + ".stream");
        HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        serialize::FileSink sink(file);
        AM_MEDIA_TYPE mt{};
        mt.majortype = MEDIATYPE_Stream;
        serialize::WriteTypeRecord(sink, mt, ALLOCATOR_PROPERTIES{4, size, 1, 0});
        std::vector<BYTE> data(static_cast<size_t>(size), 0x5A);
        for (int i = 0; i < count; ++i) {
            serialize::SampleGroup group;
            group.hasProperties = true;
            group.timed = true;
            group.start = i * 333333LL;
            group.stop = group.start + 333333;
            group.syncPoint = true;
            group.length = size;
            serialize::WriteSampleGroup(sink, group, data.data());
        }
        CloseHandle(file);
        return path;
    }

private:
    Environment()
    {
        char pattern[] = "/tmp/corvane-bench-serialize-XXXXXX";
        folder_ = mkdtemp(pattern) ? pattern : "/tmp";
        setenv("CORVANE_REGISTRY", Path("registry.db").c_str(), 1);
        setenv("CORVANE_LIBRARY_PATH", CORVANE_MODULE_DIR, 0);   // the modules lie beside the platform
        PlatformRegistryClose();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ok_ = Register(u"serialize.dll") && Register(u"monitor.dll");
        IGraphBuilder* graph = nullptr;
        ok_ = ok_ && SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                                reinterpret_cast<void**>(&graph)));
        Release(graph);
    }
    ~Environment()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    static bool Register(const char16_t* module)
    {
        HMODULE library = LoadLibraryW(module);
        if (!library) return false;
        auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(library, u"DllRegisterServer"));
        const bool done = entry && SUCCEEDED(entry());
        FreeLibrary(library);
        return done;
    }

    std::string folder_;
    bool ok_ = false;
    std::map<LONG, std::string> inputs_;
};

int SampleCount(LONG size) { return static_cast<int>(std::max<size_t>(kStreamBytes / static_cast<size_t>(size), 2000)); }

IPin* FindPin(IBaseFilter* filter, const char16_t* id)
{
    IPin* pin = nullptr;
    filter->FindPin(id, &pin);
    return pin;
}

// One run of the three filters over input, to the end of the stream.
// Returns the seconds from Run to completion; negative on failure.
double PlayOnce(const std::string& input, bool withLog)
{
    Environment& env = Environment::Get();
    IGraphBuilder* graph = nullptr;
    IBaseFilter *source = nullptr, *monitor = nullptr, *sink = nullptr;
    IFileSourceFilter* load = nullptr;
    IFileSinkFilter *save = nullptr, *log = nullptr;
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    double seconds = -1;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
    CoCreateInstance(CLSID_SerialFromFile, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&source));
    CoCreateInstance(CLSID_TarnMonitor, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&monitor));
    CoCreateInstance(CLSID_SerialToFile, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&sink));
    if (graph && source && monitor && sink) {
        source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load));
        sink->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&save));
        monitor->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&log));
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        std::filesystem::remove(env.Path("monitor.log"));
        load->Load(Wide(input).c_str(), nullptr);
        save->SetFileName(Wide(env.Path("out.stream")).c_str(), nullptr);
        if (withLog) log->SetFileName(Wide(env.Path("monitor.log")).c_str(), nullptr);
        graph->AddFilter(source, u"source");
        graph->AddFilter(monitor, u"monitor");
        graph->AddFilter(sink, u"sink");
        IPin *out = FindPin(source, u"Output"), *in = FindPin(monitor, u"In");
        IPin *through = FindPin(monitor, u"Out"), *end = FindPin(sink, u"Input");
        const bool connected = out && in && through && end && SUCCEEDED(graph->ConnectDirect(out, in, nullptr)) &&
                               SUCCEEDED(graph->ConnectDirect(through, end, nullptr));
        Release(out), Release(in), Release(through), Release(end);
        LONG code = 0;
        const auto start = std::chrono::steady_clock::now();
        if (connected && SUCCEEDED(control->Run()) && events->WaitForCompletion(60000, &code) == S_OK &&
            code == EC_COMPLETE)
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        control->Stop();
    }
    Release(events), Release(control), Release(log), Release(save), Release(load);
    Release(sink), Release(monitor), Release(source), Release(graph);
    return seconds;
}

// The floor: the same reads and writes as bare system calls.
double SyscallFloor(const std::string& input, LONG size, int count, bool withLog)
{
    Environment& env = Environment::Get();
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open(env.Path("floor.stream").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int log = withLog ? open(env.Path("floor.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    std::vector<char> buffer(std::max<size_t>(64 * 1024, static_cast<size_t>(size)));
    std::vector<char> group(kGroupHead + static_cast<size_t>(size), 1), line(kLogLine + 4, 'x');
    const auto start = std::chrono::steady_clock::now();
    const bool direct = size >= 16 * 1024;   // the reader's pattern: large bodies straight into the buffer
    if (!direct)
        while (read(in, buffer.data(), 64 * 1024) > 0) {
        }
    for (int i = 0; i < count; ++i) {
        if (direct) {
            (void)!read(in, buffer.data(), 512);
            (void)!read(in, buffer.data(), static_cast<size_t>(size) + kGroupHead - 512);
        }
        if (size <= 4096) {
            (void)!write(out, group.data(), group.size());
        } else {
            (void)!write(out, group.data(), kGroupHead);
            (void)!write(out, buffer.data(), static_cast<size_t>(size));
        }
        if (log >= 0) (void)!write(log, line.data(), line.size());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(in);
    close(out);
    if (log >= 0) close(log);
    return seconds;
}

// The floor's seconds per run, by (size, log), for the pipeline's ratio.
std::map<std::pair<LONG, bool>, double> g_floorSeconds;

// Outside the timing: lets writeback of what the last run wrote finish.
void Settle()
{
    const int folder = open(Environment::Get().Path("").c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        syncfs(folder);
        close(folder);
    }
}

void Report(benchmark::State& state, LONG size, int count)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * size);
}

void BM_Pipeline(benchmark::State& state)
{
    const auto size = static_cast<LONG>(state.range(0));
    const bool withLog = state.range(1) != 0;
    if (!Environment::Get().ok()) {
        state.SkipWithError("the modules or the graph manager are not available");
        return;
    }
    const int count = SampleCount(size);
    const std::string& input = Environment::Get().Input(size, count);
    double pipeline = 0;
    for (auto _ : state) {
        const double seconds = PlayOnce(input, withLog);
        if (seconds < 0) {
            state.SkipWithError("the pipeline did not complete");
            return;
        }
        state.SetIterationTime(seconds);
        pipeline += seconds;
        Settle();
    }
    Report(state, size, count);
    const double floor = g_floorSeconds[{size, withLog}];
    if (floor > 0) state.counters["vs_floor"] = pipeline / static_cast<double>(state.iterations()) / floor;
}

void BM_SyscallFloor(benchmark::State& state)
{
    const auto size = static_cast<LONG>(state.range(0));
    const bool withLog = state.range(1) != 0;
    const int count = SampleCount(size);
    const std::string& input = Environment::Get().Input(size, count);
    double total = 0;
    for (auto _ : state) {
        const double seconds = SyscallFloor(input, size, count, withLog);
        state.SetIterationTime(seconds);
        total += seconds;
        Settle();
    }
    Report(state, size, count);
    g_floorSeconds[{size, withLog}] = total / static_cast<double>(state.iterations());
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t size : {188, 4096, 65536})
        for (int64_t log : {0, 1}) b->Args({size, log});
    b->ArgNames({"bytes", "log"})->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

BENCHMARK(BM_SyscallFloor)->Apply(Sizes);
BENCHMARK(BM_Pipeline)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
