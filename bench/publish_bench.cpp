// publish_bench: what graph publishing costs. Prints figures, asserts nothing.
//
//   1. A child's streaming rate (graph_runner pass: Bench Source -> Tarn
//      Monitor -> Bench Null Sink, free-running, 188-byte samples) read
//      through the client's counters over one-second windows, in turns:
//      no other client, a client that connects and sends nothing, and a
//      client that sends 1 MiB of garbage, is closed and does it again.
//   2. Creating and releasing a filter graph in this process: publishing
//      off (CORVANE_PUBLISH_GRAPHS=0), on with no other graph (the thread
//      starts and stops with each), on with another graph alive.
#include <graphfile/graph_attach.h>

#include <platform/com.h>
#include <platform/dshow.h>
#include <platform/graph_publishing.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using graphfile::AttachedGraph;

std::string GraphFolder()
{
    char buffer[4096];
    return std::string(buffer, PlatformGraphFolder(buffer, sizeof buffer));
}

pid_t StartRunner()
{
    const pid_t pid = fork();
    if (pid == 0) {
        execl(GRAPH_RUNNER, GRAPH_RUNNER, "pass", "--samples", "2000000000", "--size", "188", nullptr);
        _exit(127);
    }
    return pid;
}

std::unique_ptr<AttachedGraph> Attach(pid_t pid)
{
    std::string error;
    for (int i = 0; i < 6000; ++i) {
        // Once it streams: built and running.
        graphfile::GraphCounters counters;
        auto graph = AttachedGraph::Connect(std::to_string(pid), &error);
        if (graph && graph->ReadCounters(&counters, &error) && counters.state == "running" &&
            !counters.connections.empty() && counters.connections[0].stats.samples > 0)
            return graph;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "no graph from graph_runner: %s\n", error.c_str());
    return nullptr;
}

int RawConnect(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

// Samples a second at the first connection over one window.
double Rate(AttachedGraph& graph, std::chrono::milliseconds window)
{
    graphfile::GraphCounters a, b;
    std::string error;
    if (!graph.ReadCounters(&a, &error) || a.connections.empty()) return 0;
    std::this_thread::sleep_for(window);
    if (!graph.ReadCounters(&b, &error) || b.connections.empty()) return 0;
    const double seconds = double(b.timeMs - a.timeMs) / 1000.0;
    return double(b.connections[0].stats.samples - a.connections[0].stats.samples) / seconds;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void StreamingRates()
{
    const pid_t pid = StartRunner();
    auto graph = Attach(pid);
    if (!graph) return;
    const std::string path = GraphFolder() + "/" + graph->Info().Address().replace(std::to_string(pid).size(), 1, "-");
    constexpr auto kWindow = std::chrono::milliseconds(1000);
    std::vector<double> alone, idle, garbage;
    long closedGarbage = 0;
    for (int round = 0; round < 5; ++round) {
        alone.push_back(Rate(*graph, kWindow));

        const int silent = RawConnect(path);
        idle.push_back(Rate(*graph, kWindow));
        close(silent);

        std::atomic<bool> stop{false};
        std::thread sender([&] {
            const std::string bytes(1u << 20, 'x');
            while (!stop.load()) {
                const int fd = RawConnect(path);
                if (fd < 0) break;
                if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < ssize_t(bytes.size())) ++closedGarbage;
                close(fd);
            }
        });
        garbage.push_back(Rate(*graph, kWindow));
        stop.store(true);
        sender.join();
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const double base = Median(alone);
    std::printf("streaming rate of graph_runner pass (188 B), median of %zu one-second windows:\n", alone.size());
    std::printf("  %-40s %12.0f samples/s\n", "no other client", base);
    std::printf("  %-40s %12.0f samples/s  (%+.1f %%)\n", "an idle client", Median(idle),
                100.0 * (Median(idle) - base) / base);
    std::printf("  %-40s %12.0f samples/s  (%+.1f %%)  %ld garbage clients closed\n", "1 MiB garbage clients, one after another",
                Median(garbage), 100.0 * (Median(garbage) - base) / base, closedGarbage);
}

// Microseconds to create and release one graph.
double CreateRelease(int count)
{
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        IGraphBuilder* graph = nullptr;
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    reinterpret_cast<void**>(&graph))))
            return 0;
        graph->Release();
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

void CreationCost()
{
    (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    constexpr int kCount = 2000;
    setenv("CORVANE_PUBLISH_GRAPHS", "0", 1);
    CreateRelease(100); // warm-up: the class table and the mapper's first registry reads
    const double off = CreateRelease(kCount);
    unsetenv("CORVANE_PUBLISH_GRAPHS");
    const double alone = CreateRelease(kCount);
    IGraphBuilder* kept = nullptr;
    (void)CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                           reinterpret_cast<void**>(&kept));
    const double beside = CreateRelease(kCount);
    if (kept) kept->Release();
    CoUninitialize();
    std::printf("creating and releasing a filter graph (%d times):\n", kCount);
    std::printf("  %-40s %8.1f us\n", "publishing off", off);
    std::printf("  %-40s %8.1f us\n", "published, the only graph", alone);
    std::printf("  %-40s %8.1f us\n", "published, another graph alive", beside);
}

} // namespace

int main()
{
    // A folder and a hive of its own: nothing lands in the user's.
    char pattern[] = "/tmp/publish-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string root = pattern;
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    setenv("CORVANE_REGISTRY", (root + "/registry.db").c_str(), 1);
    StreamingRates();
    CreationCost();
    std::filesystem::remove_all(root);
    return 0;
}
