// Benchmarks of the viewer:
//   StartToFirstPaint     corvane [clip] started headless until the first frame
//                         is on the screen (its input script's first snapshot is
//                         taken when the program first waits for input, right
//                         after the first paint). Uses $CORVANE_BENCH_CLIP, else
//                         the sample clip.mp4, else no argument (empty view).
//   RebuildLayoutPaint40  one RebuildModel + LayoutGraph + paint of 40 filters
//                         in 8 chains of 5, on the headless screen.
#include "graph_layout.h"
#include "graph_paint.h"
#include "test_filters.h"

#include <benchmark/benchmark.h>
#include <platform/com.h>
#include <platform/registry.h>
#include <platform/screen_ext.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare environ.
extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string BenchClip()
{
    // A variable that is set wins even if its file doesn't exist, and one that is set but empty
    // gives an empty clip, so the viewer starts without an argument.
    if (const char* clip = getenv("CORVANE_BENCH_CLIP")) return clip;
    std::string sample = std::string(CORVANE_MEDIA_DIR) + "/clip.mp4";
    return fs::exists(sample) ? sample : std::string();
}

// Each iteration spawns the viewer with a script that takes one snapshot and exits, and polls for
// the snapshot file. The time from just before the spawn until that file is seen is reported by
// hand. Script, registry and snapshot share one folder named after the process id, which is
// deleted at the end.
void StartToFirstPaint(benchmark::State& state)
{
    fs::path folder = fs::temp_directory_path() / ("corvane-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::string clip = BenchClip();
    state.SetLabel(clip.empty() ? "no clip: empty view" : clip);
    std::string snapshot = (folder / "first.png").string();
    std::ofstream(folder / "script") << "snapshot " << snapshot << "\nexit\n";
    std::vector<std::string> env = {"CORVANE_PRESENTER=headless",
                                    "CORVANE_REGISTRY=" + (folder / "registry.db").string(),
                                    "CORVANE_INPUT_SCRIPT=" + (folder / "script").string(),
                                    // a window directory of its own: a running viewer is no first instance
                                    "XDG_RUNTIME_DIR=" + folder.string()};
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // The inherited CORVANE_ settings and runtime directory are left out, so the child gets
        // the values set above and not a second entry of the same name.
        if (entry.rfind("CORVANE_", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0) env.push_back(entry);
    }
    // posix_spawn wants null-terminated arrays of char pointers. These point into the strings of
    // env, so env must not grow or change from here on: a reallocation could leave them dangling.
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    std::string binary = CORVANE_BINARY;
    std::vector<char*> argv = {binary.data()};
    if (!clip.empty()) argv.push_back(clip.data());
    argv.push_back(nullptr);

    for (auto _ : state) {
        // A snapshot left by the previous iteration would end the wait below at once.
        fs::remove(snapshot);
        auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv.data(), cenv.data()) != 0) {
            state.SkipWithError("cannot start corvane");
            break;
        }
        // WNOHANG gives 0 while the child still runs, so a child that ends without a snapshot also
        // ends the wait. The 200 microsecond sleep bounds how finely the time is resolved.
        while (!fs::exists(snapshot) && waitpid(pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        auto painted = std::chrono::steady_clock::now();
        // The end time is already taken, so waiting for the child to exit is not measured. It also
        // keeps two viewers from overlapping in the shared folder.
        waitpid(pid, nullptr, 0);
        state.SetIterationTime(std::chrono::duration<double>(painted - start).count());
    }
    fs::remove_all(folder);
}
// Manual time makes the benchmark report what SetIterationTime was given, and the count is fixed
// at 10 process starts.
BENCHMARK(StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void RebuildLayoutPaint40(benchmark::State& state)
{
    using namespace corvane;
    fs::path folder = fs::temp_directory_path() / ("corvane-bench-hive-" + std::to_string(getpid()));
    fs::create_directories(folder);
    setenv("CORVANE_REGISTRY", (folder / "registry.db").c_str(), 1);
    // The last argument 0 keeps a presenter that the caller has already set, while the registry
    // path above is replaced in any case.
    setenv("CORVANE_PRESENTER", "headless", 0);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        ComPtr<IFilterGraph> graph;
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph,
                                    graph.OutVoid()))) {
            state.SkipWithError("no filter graph manager");
            return;
        }
        for (int chain = 0; chain < 8; ++chain) {
            ComPtr<IBaseFilter> previous;
            for (int step = 0; step < 5; ++step) {
                // The first filter of a chain has just an output, the last just an input, the
                // three between have both. Five filters thus take four connections, and 8 chains
                // give 8 * 4 = 32 lines if each connects.
                const char* pins = step == 0 ? "o" : step == 4 ? "i" : "io";
                std::u16string name = u"Filter " + std::u16string(1, char16_t(u'A' + chain)) +
                                      std::u16string(1, char16_t(u'0' + step));
                ComPtr<IBaseFilter> filter = test::MakeTestFilter(name, pins);
                graph->AddFilter(filter.get(), name.c_str());
                if (previous) graph->ConnectDirect(test::OutputPin(previous, 0), test::InputPin(filter, 0), nullptr);
                previous = filter;
            }
        }
        RECT screen{0, 0, 240, 320};
        HDC dc = PlatformScreenCreateDC(POINT{0, 0}, &screen, 1);
        GraphModel model;
        for (auto _ : state) {
            model.RebuildModel(graph.get());
            LayoutGraph(model, 0, 26, 240, 294, dc);
            PaintFilters(model, dc);
            PaintConnections(model, dc);
            benchmark::DoNotOptimize(model.connections.data());
        }
        state.counters["filters"] = 40;
        state.counters["lines"] = double(model.connections.size());
        // The model's contents are dropped before the device context, and the enclosing scope ends
        // before CoUninitialize, so the graph is released while COM is still initialised.
        model = GraphModel{};
        DeleteDC(dc);
    }
    CoUninitialize();
    // The registry is closed before its folder is deleted.
    PlatformRegistryClose();
    fs::remove_all(folder);
}
BENCHMARK(RebuildLayoutPaint40)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
