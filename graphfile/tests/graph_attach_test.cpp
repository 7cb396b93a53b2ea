// Graph publishing end to end: corvane-cli running a camera graph in a child
// process, looked into through graphfile's client; the folder rules with
// graphs of this process; clients that break the protocol.
#include <graphfile/graph_attach.h>

#include <platform/com.h>
#include <platform/dshow.h>
#include <platform/graph_publishing.h>

#include "cli_run.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace graphfile {
namespace {

using test_support::WaitUntil;
namespace fs = std::filesystem;

std::string Folder()
{
    char buffer[4096];
    const DWORD length = PlatformGraphFolder(buffer, sizeof buffer);
    return std::string(buffer, length);
}

std::optional<PublishedGraph> Listed(int pid)
{
    for (const PublishedGraph& g : ListPublishedGraphs())
        if (g.pid == pid) return g;
    return std::nullopt;
}

// corvane-cli running the synthetic camera into a null renderer until it is
// interrupted (SIGINT) or killed.
class CameraChild {
public:
    CameraChild()
    {
        runner_ = std::thread([this] {
            cli_test::RunCli({"run", "CAM1:", "--no-video"}, {"CORVANE_CAMERAS=1", "CORVANE_AUDIO=none"}, {},
                             [this](int pid, const std::string&) { pid_.store(pid); });
            done_.store(true);
        });
    }
    ~CameraChild()
    {
        Signal(SIGKILL);
        runner_.join();
    }
    // The child's process id once it has published its graph.
    int WaitPublished()
    {
        EXPECT_TRUE(WaitUntil([&] { return (pid_.load() && Listed(pid_.load())) || done_.load(); }));
        EXPECT_FALSE(done_.load()) << "corvane-cli ended early";
        return pid_.load();
    }
    void Signal(int signal)
    {
        if (!done_.load() && pid_.load()) kill(pid_.load(), signal);
    }
    bool Ended() const { return done_.load(); }

private:
    std::atomic<int> pid_{0}; // set once the child has written something (the camera runs)
    std::atomic<bool> done_{false};
    std::thread runner_;
};

// A listening socket at path (a stale one there is replaced), or -1.
int ListenAt(const std::string& path)
{
    ::unlink(path.c_str());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

// Reads a fake publisher's request, up to its line end; false when the
// client went first.
bool ReadRequestLine(int fd)
{
    for (char c = 0; c != '\n';)
        if (read(fd, &c, 1) != 1) return false;
    return true;
}

// The hello answer of a fake publisher with that pid.
std::string FakeHello(int pid)
{
    return R"({"v":1,"ok":true,"pid":)" + std::to_string(pid) +
           R"(,"program":"fake","graph":1,"filters":0,"state":"running","topology":1})" "\n";
}

LONGLONG Samples(AttachedGraph& graph)
{
    GraphCounters counters;
    std::string error;
    if (!graph.ReadCounters(&counters, &error) || counters.connections.empty()) return -1;
    return counters.connections.front().counted ? counters.connections.front().stats.samples : -1;
}

TEST(GraphAttach, ReadsCountsAndControlsAnotherProgramsGraphUntilItEnds)
{
    CameraChild child;
    const int pid = child.WaitPublished();
    ASSERT_NE(pid, 0);
    std::string error;
    auto graph = AttachedGraph::Connect(std::to_string(pid), &error);
    ASSERT_TRUE(graph) << error;
    EXPECT_EQ(graph->Info().program, "corvane-cli");
    EXPECT_EQ(graph->Info().Address(), std::to_string(pid) + ":1");

    GraphRecord record;
    ASSERT_TRUE(graph->ReadGraph(&record, &error)) << error;
    ASSERT_GE(record.filters.size(), 2u);
    ASSERT_GE(record.connections.size(), 1u);
    EXPECT_EQ(graph->Info().filters, int(record.filters.size()));
    EXPECT_FALSE(record.connections.front().mediaType.text.empty());
    EXPECT_FALSE(record.connections.front().mediaType.format.empty());

    const LONGLONG first = Samples(*graph);
    ASSERT_GE(first, 0);
    EXPECT_TRUE(WaitUntil([&] { return Samples(*graph) > first; }));

    HRESULT hr = E_FAIL;
    ASSERT_TRUE(graph->Control("pause", &hr, &error)) << error;
    EXPECT_TRUE(SUCCEEDED(hr));
    EXPECT_EQ(graph->Info().state, "paused");
    GraphCounters counters;
    ASSERT_TRUE(graph->ReadCounters(&counters, &error)) << error;
    EXPECT_EQ(counters.state, "paused");
    EXPECT_EQ(counters.connections.size(), record.connections.size());
    ASSERT_TRUE(graph->Control("run", &hr, &error)) << error;
    EXPECT_TRUE(SUCCEEDED(hr));
    EXPECT_EQ(graph->Info().state, "running");
    EXPECT_FALSE(graph->Control("jump", &hr, &error));

    child.Signal(SIGINT);
    EXPECT_TRUE(WaitUntil([&] { return child.Ended(); }));
    EXPECT_FALSE(Listed(pid));
    EXPECT_FALSE(graph->ReadCounters(&counters, &error));
    EXPECT_TRUE(graph->Gone());
    EXPECT_EQ(error, kGraphGone);
    EXPECT_FALSE(fs::exists(Folder() + "/" + std::to_string(pid) + "-1"));
}

TEST(GraphAttach, TheNextListRemovesTheSocketOfAKilledProgram)
{
    CameraChild child;
    const int pid = child.WaitPublished();
    ASSERT_NE(pid, 0);
    const std::string socket = Folder() + "/" + std::to_string(pid) + "-1";
    child.Signal(SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return child.Ended(); }));
    EXPECT_TRUE(fs::exists(fs::symlink_status(socket)));
    EXPECT_FALSE(Listed(pid));
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
    std::string error;
    EXPECT_FALSE(AttachedGraph::Connect(std::to_string(pid) + ":1", &error));
}

// A raw client of a published socket.
int RawConnect(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the other side closed fd (end of file or a reset), reading and
// dropping what comes before.
bool ClosedByPeer(int fd)
{
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return false;
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0) return false;
    }
}

TEST(GraphAttach, SilentAndGarbageClientsLeaveTheOthersServed)
{
    CameraChild child;
    const int pid = child.WaitPublished();
    ASSERT_NE(pid, 0);
    const std::string path = Folder() + "/" + std::to_string(pid) + "-1";
    const int silent = RawConnect(path);
    ASSERT_GE(silent, 0);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"1 MiB without a line end", std::string(1u << 20, 'x')},
        {"1 MiB of lines that are not JSON", [] {
             std::string s;
             while (s.size() < (1u << 20)) s += "garbage {\"v\":\n";
             return s;
         }()},
        {"a JSON array", "[1,2,3]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int garbage = RawConnect(path);
        ASSERT_GE(garbage, 0);
        std::atomic<bool> sent{false};
        std::thread writer([&] {
            // The server closes part-way; the rest of the send fails, which is the point.
            (void)send(garbage, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
            sent.store(true);
        });
        EXPECT_TRUE(WaitUntil([&] { return ClosedByPeer(garbage); }));
        writer.join();
        close(garbage);
        std::string error;
        auto graph = AttachedGraph::Connect(std::to_string(pid), &error);
        ASSERT_TRUE(graph) << error;
        EXPECT_GE(Samples(*graph), 0);
    }
    EXPECT_FALSE(ClosedByPeer(silent));
    close(silent);

    // A client that sends its request and shuts its side still gets the answer.
    const int shut = RawConnect(path);
    const std::string hello = "{\"v\":1,\"ask\":\"hello\"}\n";
    ASSERT_EQ(send(shut, hello.data(), hello.size(), MSG_NOSIGNAL), ssize_t(hello.size()));
    shutdown(shut, SHUT_WR);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = recv(shut, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, size_t(n));
    close(shut);
    EXPECT_NE(answer.find("\"pid\":" + std::to_string(pid)), std::string::npos) << answer;
}

// As root, a graph published by "nobody" (a child that drops to it with a
// folder of its own) refuses this process: another user's peer is closed.
TEST(GraphAttach, AnotherUsersGraphRefusesTheConnection)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a program as another user";
    const uid_t nobody = 65534;
    const fs::path home = fs::absolute("nobody-home");
    fs::remove_all(home);
    fs::create_directories(home);
    ASSERT_EQ(chown(home.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod(home.c_str(), 0700), 0);
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls.
    const std::string program = CORVANE_CLI_PATH;
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + home.string(),
                                    "CORVANE_REGISTRY=" + (home / "registry.db").string(), "CORVANE_CAMERAS=1",
                                    "CORVANE_AUDIO=none", "CORVANE_PRESENTER=headless"};
    if (const char* path = std::getenv("CORVANE_LIBRARY_PATH")) env.push_back(std::string("CORVANE_LIBRARY_PATH=") + path);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {program.c_str(), "run", "CAM1:", "--no-video", "--for", "120", nullptr};
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(126);
        dup2(null, 1);
        dup2(null, 2);
        execve(program.c_str(), const_cast<char**>(argv), envp.data());
        _exit(127);
    }
    close(null);
    ASSERT_GT(pid, 0);
    const std::string path = (home / "corvane-graphs" / (std::to_string(pid) + "-1")).string();
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(fs::symlink_status(path)) || waitpid(pid, nullptr, WNOHANG) != 0; }));
    const int fd = RawConnect(path);
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
        const std::string hello = "{\"v\":1,\"ask\":\"hello\"}\n";
        (void)send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        EXPECT_TRUE(WaitUntil([&] { return ClosedByPeer(fd); }));
        close(fd);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    fs::remove_all(home);
}

// Two publishers that each answer hello only once the other has been asked:
// a list that asks one program after the other gives up on the first and
// lists one; a list that asks them at once lists both.
TEST(GraphAttach, TheListAsksEveryProgramAtOnce)
{
    const std::string folder = Folder();
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    const int pids[2] = {999997, 999998};   // above pid_max's default
    std::atomic<bool> asked[2] = {false, false};
    std::vector<std::thread> publishers;
    int listeners[2];
    for (int i = 0; i < 2; ++i) {
        listeners[i] = ListenAt(folder + "/" + std::to_string(pids[i]) + "-1");
        ASSERT_GE(listeners[i], 0);
    }
    for (int i = 0; i < 2; ++i) {
        publishers.emplace_back([&, i] {
            const int client = accept(listeners[i], nullptr, nullptr);
            ReadRequestLine(client);
            asked[i] = true;
            WaitUntil([&] { return asked[1 - i].load(); });
            const std::string hello = FakeHello(pids[i]);
            (void)!send(client, hello.data(), hello.size(), MSG_NOSIGNAL);
            close(client);
        });
    }
    const std::vector<PublishedGraph> graphs = ListPublishedGraphs();   // once: each publisher answers once
    auto listed = [&](int pid) {
        return std::any_of(graphs.begin(), graphs.end(), [pid](const PublishedGraph& g) { return g.pid == pid; });
    };
    EXPECT_TRUE(listed(pids[0]) && listed(pids[1])) << "the list asked one program after the other";
    for (std::thread& t : publishers) t.join();
    for (int i = 0; i < 2; ++i) {
        close(listeners[i]);
        ::unlink((folder + "/" + std::to_string(pids[i]) + "-1").c_str());
    }
}

// Graphs of this process: under folders that are and are not fit to publish
// in, and released while a client of this process reads them.
// A publisher that answers hello at once and the next request only after the
// client gave up: the late answer must never be taken for a later request's.
TEST(GraphAttach, AnAnswerTooLateClosesTheConnectionInsteadOfAnsweringTheNextCall)
{
    const std::string folder = Folder();
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    const int pid = 999999;  // above pid_max's default: no live program has it
    const std::string path = folder + "/" + std::to_string(pid) + "-1";
    const int listener = ListenAt(path);
    ASSERT_GE(listener, 0) << path;
    std::atomic<bool> gaveUp{false};
    std::thread publisher([&] {
        const int client = accept(listener, nullptr, nullptr);
        const std::string hello = FakeHello(pid);
        if (ReadRequestLine(client)) (void)!write(client, hello.data(), hello.size());
        ReadRequestLine(client);
        WaitUntil([&] { return gaveUp.load(); });
        // Late, and not a counters answer; the client may have closed already.
        (void)!send(client, hello.data(), hello.size(), MSG_NOSIGNAL);
        close(client);
    });
    std::string error;
    std::unique_ptr<AttachedGraph> graph = AttachedGraph::Connect(std::to_string(pid) + ":1", &error);
    ASSERT_TRUE(graph) << error;
    GraphCounters counters;
    EXPECT_FALSE(graph->ReadCounters(&counters, &error));
    EXPECT_NE(error.find("did not answer"), std::string::npos) << error;
    gaveUp = true;
    publisher.join();
    HRESULT hr = S_OK;
    EXPECT_FALSE(graph->Control("run", &hr, &error));
    EXPECT_NE(error.find("connection was closed"), std::string::npos) << error;
    EXPECT_FALSE(graph->Gone());
    close(listener);
    ::unlink(path.c_str());
}

class InProcessGraphTest : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        root_ = fs::absolute("folder-rules");
        fs::remove_all(root_);
        fs::create_directories(root_);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    void TearDown() override
    {
        CoUninitialize();
        setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        fs::remove_all(root_);
    }
    // The names in runtime/corvane-graphs while a graph of this process
    // lives; *listed, whether the client lists it then.
    std::vector<std::string> PublishedWithGraph(const fs::path& runtime, bool* listed = nullptr)
    {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        IGraphBuilder* graph = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(runtime / "corvane-graphs", ec))
            names.push_back(e.path().filename().string());
        if (listed) *listed = Listed(getpid()).has_value();
        if (graph) graph->Release();
        return names;
    }
    std::string saved_;
    fs::path root_;
};

TEST_F(InProcessGraphTest, PublishesOnlyInAPrivateFolderOfThisUser)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make; // makes runtime/corvane-graphs or not
        bool published;
        std::string subfolder; // of the runtime folder, to make its path long
    };
    const Case cases[] = {
        {"missing: made 0700", [](const fs::path&) {}, true},
        {"longer than a socket address holds (bound and listed through /proc/self/fd)", [](const fs::path&) {},
         true, std::string(120, 'l')},
        {"group access", [](const fs::path& f) { fs::create_directory(f); chmod(f.c_str(), 0750); }, false},
        {"a link to a private folder",
         [](const fs::path& f) {
             fs::create_directory(f.string() + "-real");
             chmod((f.string() + "-real").c_str(), 0700);
             fs::create_directory_symlink(f.string() + "-real", f);
         },
         false},
        {"another owner",
         [](const fs::path& f) {
             fs::create_directory(f);
             chmod(f.c_str(), 0700);
             if (geteuid() == 0) (void)!chown(f.c_str(), 65534, 65534);
         },
         geteuid() != 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path runtime = root_ / std::to_string(index++) / c.subfolder;
        fs::create_directories(runtime);
        c.make(runtime / "corvane-graphs");
        bool listed = false;
        const std::vector<std::string> names = PublishedWithGraph(runtime, &listed);
        EXPECT_EQ(names.size(), c.published ? 1u : 0u);
        EXPECT_EQ(listed, c.published);
        if (c.published && names.size() == 1) {
            EXPECT_EQ(names[0].substr(0, names[0].find('-')), std::to_string(getpid()));
            struct stat st{};
            ASSERT_EQ(lstat((runtime / "corvane-graphs").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            // Gone with the graph.
            EXPECT_TRUE(fs::is_empty(runtime / "corvane-graphs"));
        }
    }
}

TEST_F(InProcessGraphTest, NothingIsPublishedWhenTurnedOff)
{
    setenv("CORVANE_PUBLISH_GRAPHS", "0", 1);
    const std::vector<std::string> names = PublishedWithGraph(root_);
    unsetenv("CORVANE_PUBLISH_GRAPHS");
    EXPECT_TRUE(names.empty());
}

size_t Entries(const char* folder)
{
    std::error_code ec;
    return size_t(std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()));
}

// The lifetime rule under load: the graph's last Release while a client reads
// it in a loop waits for the request in progress, the client sees the graph
// go, and once no graph is left the process has no thread or descriptor more
// than before.
TEST_F(InProcessGraphTest, AGraphReleasedWhileItIsReadIsNeverReadAfterwards)
{
    const char* media = std::getenv("CORVANE_MEDIA");
    if (!media || !fs::exists(std::string(media) + "/clip.mp4")) GTEST_SKIP() << "no sample clip";
    const std::u16string clip = Utf16(std::string(media) + "/clip.mp4");
    size_t threads = 0, fds = 0;
    for (int round = 0; round < 10; ++round) {
        // Counted after the first round: its RenderFile loads the filters' modules, which keep threads.
        if (round == 1) threads = Entries("/proc/self/task"), fds = Entries("/proc/self/fd");
        IGraphBuilder* graph = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        ASSERT_TRUE(SUCCEEDED(graph->RenderFile(clip.c_str(), nullptr)));
        IMediaControl* control = nullptr;
        ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
        (void)control->Run();
        control->Release();
        const std::optional<PublishedGraph> listed = Listed(getpid());
        ASSERT_TRUE(listed);
        std::atomic<int> reads{0};
        std::atomic<bool> gone{false};
        std::thread reader([&] {
            std::string error;
            auto attached = AttachedGraph::Connect(listed->Address(), &error);
            if (!attached) return;
            // State changes keep the thread inside the graph longest.
            for (bool run = false;; run = !run) {
                GraphRecord record;
                GraphCounters counters;
                HRESULT hr;
                if (!attached->ReadGraph(&record, &error) || !attached->Control(run ? "run" : "pause", &hr, &error) ||
                    !attached->ReadCounters(&counters, &error))
                    break;
                reads.fetch_add(1);
            }
            gone.store(attached->Gone());
        });
        EXPECT_TRUE(WaitUntil([&] { return reads.load() > 0; }));
        graph->Release();
        reader.join();
        EXPECT_TRUE(gone.load());
    }
    EXPECT_TRUE(WaitUntil([&] { return Entries("/proc/self/task") <= threads; }));
    EXPECT_EQ(Entries("/proc/self/fd"), fds);
}

} // namespace
} // namespace graphfile
